#pragma once
// A one-dimensional array of doubles (the masses or the intensities of a spectrum) with
// its physical unit and a cached minimum and maximum. The cache changes only through
// SetMinMax and RecalculateMinMax; changing the values never updates it.
//
// A clone shares the values with its source until one of them writes: a spectrum derived
// from another (smoothed, baseline-subtracted) keeps its parent's mass axis instead of a
// copy of it. Every writing member, and every non-const access to the storage (Vector,
// Begin, End), first takes a copy of its own when the values are shared; reading through
// a const array never copies. A writable reference handed out may still be written
// through later, so a clone made while one is out gets a copy of its own; the writer
// ends its writing by storing the new range (SetMinMax or RecalculateMinMax), after
// which clones share again.

#include "analysis/objects/Containers.h"
#include "analysis/objects/Events.h"
#include "analysis/objects/PhysicalUnit.h"

#include <memory>
#include <utility>
#include <vector>

namespace VEXA::PELT {

class IData1D : public IVector<double> {
public:
    virtual const CPELTPtr<IPhysicalUnit>& GetPhysicalUnit() = 0;
    virtual void SetPhysicalUnit(const CPELTPtr<IPhysicalUnit>& unit) = 0;
    // The array taken as ascending: the index of the nearest element (a tie goes to the
    // higher index; values outside give the first or the last index). False with
    // index -1 for an empty array.
    virtual bool DataToIndex(double value, int& index) const = 0;
    // False, value untouched, for an index outside the array.
    virtual bool IndexToData(int index, double& value) const = 0;
    virtual std::pair<double, double> GetMinMax() = 0;
    // Stores the pair; the modified flag stays as it is.
    virtual void SetMinMax(const std::pair<double, double>& minMax) = 0;
    // The whole array's range; (0, 0) for an empty array.
    virtual void RecalculateMinMax() = 0;
    // Minimum and maximum of the elements from..to inclusive, the indexes limited to the
    // array; (largest double, -largest double) when no element lies in the range. A NaN
    // becomes the minimum.
    virtual std::pair<double, double> GetMinMaxInRange(int from, int to) = 0;
    // Elements per unit of the span from the first to the last element; 0 without span.
    virtual double GetAveragePointsPerUnit() const = 0;
    // No element greater than its successor.
    virtual bool IsMonoton() const = 0;
};

class CData1D : public CPELT,
                public IData1D,
                public CModifiedFlagHandler,
                public IModified,
                public IEvent,
                public IModifiedEventHandler {
public:
    using Values = std::vector<double>;

    // Empty, with a new empty unit.
    static CPELTPtr<IData1D> Create();

    // Values, cached pair and a clone of the unit.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER
    // The unit, then the array's own flag.
    void ResetModified() override;

    uint32_t GetSize() const override { return static_cast<uint32_t>(m_pValues->size()); }
    void SetSize(const uint32_t& size) override;
    const double* Begin() const override { return m_pValues->data(); }
    double* Begin() override { return Lend().data(); }
    const double* End() const override { return m_pValues->data() + m_pValues->size(); }
    double* End() override {
        Values& values = Lend();
        return values.data() + values.size();
    }
    const Values& Vector() const override { return *m_pValues; }
    Values& Vector() override { return Lend(); }
    // Indexes outside the array throw 0xC8300007.
    const double& GetItem(uint32_t index) const override;
    void SetItem(uint32_t index, const double& item) override;
    // Appends without touching the modified flag, as every vector of the model does.
    void Add(const double& item) override { Own().push_back(item); }
    void InsertAt(uint32_t index, const double& item) override;
    void RemoveAt(uint32_t index) override;
    void RemoveAll() override;

    // The values as a buffer that others may hold too (never written while shared).
    std::shared_ptr<const Values> SharedValues() const { return m_pValues; }
    // Whether another holds the values too, so that a write would copy them first.
    bool SharesValues() const { return m_pValues.use_count() > 1; }
    // Holds the given buffer as its values, shared with whoever else holds it; the
    // modified flag and the cached range stay as they are.
    void ShareValues(std::shared_ptr<const Values> values);
    // Takes the given values over without copying; flag and range as ShareValues.
    void TakeValues(Values&& values);

    const CPELTPtr<IPhysicalUnit>& GetPhysicalUnit() override { return m_pPhysicalUnit; }
    void SetPhysicalUnit(const CPELTPtr<IPhysicalUnit>& unit) override;
    bool DataToIndex(double value, int& index) const override;
    bool IndexToData(int index, double& value) const override;
    std::pair<double, double> GetMinMax() override { return m_MinMax; }
    void SetMinMax(const std::pair<double, double>& minMax) override {
        m_MinMax = minMax;
        m_bLent = false;
    }
    void RecalculateMinMax() override;
    std::pair<double, double> GetMinMaxInRange(int from, int to) override;
    double GetAveragePointsPerUnit() const override;
    bool IsMonoton() const override;

    ~CData1D() override;

protected:
    CData1D();
    CData1D(const CData1D& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IData1D*>(this));
    }

private:
    // The values, copied first when someone else holds them too.
    Values& Own() {
        if (m_pValues.use_count() > 1)
            m_pValues = std::make_shared<Values>(*m_pValues);
        return *m_pValues;
    }
    // As Own, for a reference or pointer that leaves the object.
    Values& Lend() {
        m_bLent = true;
        return Own();
    }

    std::shared_ptr<Values> m_pValues = std::make_shared<Values>();
    // A writable reference to the values was handed out since the range was last stored.
    bool m_bLent = false;
    CPELTPtr<IPhysicalUnit> m_pPhysicalUnit;
    std::pair<double, double> m_MinMax{0.0, 0.0};
};

// Extremes of values[0..count) as one pass in order gives them: the minimum takes a
// value that is not at least the minimum so far (so a NaN, and the value after it),
// the maximum a value above the maximum so far; they start at the largest finite
// value and its negative.
std::pair<double, double> MinMaxInOrder(const double* values, size_t count);
// True when no value of values[0..count) is greater than the one after it.
bool IsAscending(const double* values, size_t count);

// The values of an array for reading. Through a pointer to a non-const array, Vector()
// takes the writable path, which copies shared values first; this never copies.
inline const std::vector<double>& ReadValues(const CPELTPtr<IData1D>& data) {
    return static_cast<const IData1D*>(data.Get())->Vector();
}

} // namespace VEXA::PELT

#pragma once
// A one-dimensional array of doubles (the masses or the intensities of a spectrum) with
// its physical unit and a cached minimum and maximum. The cache changes only through
// SetMinMax and RecalculateMinMax; changing the values never updates it.

#include "analysis/objects/Containers.h"
#include "analysis/objects/Events.h"
#include "analysis/objects/PhysicalUnit.h"

#include <utility>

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
                public CVector<IData1D>,
                public CModifiedFlagHandler,
                public IModified,
                public IEvent,
                public IModifiedEventHandler {
    using Base = CVector<IData1D>;

public:
    // Empty, with a new empty unit.
    static CPELTPtr<IData1D> Create();

    // Values, cached pair and a clone of the unit.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER
    // The unit, then the array's own flag.
    void ResetModified() override;

    // Indexes outside the array throw 0xC8300007.
    const double& GetItem(uint32_t index) const override;
    void SetItem(uint32_t index, const double& item) override;
    void InsertAt(uint32_t index, const double& item) override;
    void RemoveAt(uint32_t index) override;

    const CPELTPtr<IPhysicalUnit>& GetPhysicalUnit() override { return m_pPhysicalUnit; }
    void SetPhysicalUnit(const CPELTPtr<IPhysicalUnit>& unit) override;
    bool DataToIndex(double value, int& index) const override;
    bool IndexToData(int index, double& value) const override;
    std::pair<double, double> GetMinMax() override { return m_MinMax; }
    void SetMinMax(const std::pair<double, double>& minMax) override { m_MinMax = minMax; }
    void RecalculateMinMax() override;
    std::pair<double, double> GetMinMaxInRange(int from, int to) override;
    double GetAveragePointsPerUnit() const override;
    bool IsMonoton() const override;

    ~CData1D() override;

protected:
    CData1D();
    CData1D(const CData1D& other);
    CPELTPtr<IObject> GetModifiedObject() override { return CPELTPtr<IObject>(static_cast<IData1D*>(this)); }
    void OnVectorModified() override { SetModifiedFlag(true); }

private:
    CPELTPtr<IPhysicalUnit> m_pPhysicalUnit;
    std::pair<double, double> m_MinMax{0.0, 0.0};
};

} // namespace VEXA::PELT

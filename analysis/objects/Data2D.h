#pragma once
// The data of a spectrum: an X array (masses) and a Y array (intensities) of equal
// length, the calibration that maps point indexes to masses, and a window of point
// indexes (start and end index) that limits the range computations. Callers keep X
// ascending; Calibrate checks it.

#include "analysis/objects/Calibration.h"
#include "analysis/objects/Capabilities.h"
#include "analysis/objects/Data1D.h"

#include <memory>
#include <utility>

namespace VEXA::PELT {

struct MassAxesKept;

// Mass axes kept while objects are calibrated one after the other: while a scope of a
// memo is open on a thread, CData2D::Calibrate there keeps the last mass axis it computed
// under each kind of calibration, with the laws and the input it came from, and gives a
// data object calibrated by the same laws from the same input that axis itself instead of
// computing it again (the spectra of an analysis share one mass axis). Keeping the arrays
// is what makes this sound: an array held twice is copied before it is written, so a
// kept input still holds what it was converted from and a kept axis what was computed.
// A memo is used by one thread at a time; what it keeps goes with it.
class CMassAxisMemo {
public:
    CMassAxisMemo();
    ~CMassAxisMemo();
    CMassAxisMemo(const CMassAxisMemo&) = delete;
    CMassAxisMemo& operator=(const CMassAxisMemo&) = delete;

    // Opens the memo on this thread for the scope's life; the one open before comes back.
    class Scope {
    public:
        explicit Scope(CMassAxisMemo& memo);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        MassAxesKept* m_pOuter;
    };

private:
    std::unique_ptr<MassAxesKept> m_pKept;
};

class IData2D : public IObject {
public:
    virtual const CPELTPtr<IData1D>& GetXData() = 0;
    // Setting an array (the same one again too) resets the window to the whole array:
    // start 0, end size - 1 (-2 for a null X, -1 for a null Y).
    virtual void SetXData(const CPELTPtr<IData1D>& data) = 0;
    virtual const CPELTPtr<IData1D>& GetYData() = 0;
    virtual void SetYData(const CPELTPtr<IData1D>& data) = 0;
    // Within a valid window X caches its first and last mass and Y its range there;
    // otherwise each array caches its whole range.
    virtual void RecalculateMinMax() = 0;
    // The intensity range between the points nearest to the two masses; the starting
    // pair of GetMinMaxInRange when fromX lies above toX or nothing is in range. Throws
    // 0xC8300005 without X or Y.
    virtual std::pair<double, double> GetMinMaxYInRange(double fromX, double toX) = 0;
    virtual bool IsXMonoton() const = 0;
    virtual int GetStartIndex() = 0;
    // Stored unchecked; marks the object modified.
    virtual void SetStartIndex(int index) = 0;
    virtual int GetEndIndex() = 0;
    virtual void SetEndIndex(int index) = 0;
};

class CData2D : public CPELT,
                public CModifiedFlagHandler,
                public IData2D,
                public ICalibrationObject,
                public IFilterable,
                public ICalibratable,
                public IModified,
                public IEvent,
                public IModifiedEventHandler {
public:
    // Empty X and Y, no calibration, window (0, -1).
    static CPELTPtr<IData2D> Create();

    // Clones of X, Y and the calibration; the same window.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER
    // X, Y and the calibration, then the own flag.
    void ResetModified() override;

    const CPELTPtr<IData1D>& GetXData() override { return m_pXData; }
    void SetXData(const CPELTPtr<IData1D>& data) override;
    const CPELTPtr<IData1D>& GetYData() override { return m_pYData; }
    void SetYData(const CPELTPtr<IData1D>& data) override;
    void RecalculateMinMax() override;
    std::pair<double, double> GetMinMaxYInRange(double fromX, double toX) override;
    bool IsXMonoton() const override;
    int GetStartIndex() override { return m_lStartIndex; }
    void SetStartIndex(int index) override;
    int GetEndIndex() override { return m_lEndIndex; }
    void SetEndIndex(int index) override;

    const CPELTPtr<ICalibration>& GetCalibration() const override { return m_pCalibration; }
    void SetCalibration(CPELTPtr<ICalibration> calibration) override;

    // Runs the toolbox filter in place over X and Y with the parameters it was built
    // with; a filter status other than 1 throws 0xC8300012 with the status in decimal
    // (the vectors then hold what the filter left, the cached ranges stay).
    void ApplyFilter(const VEXA::QUOR::CFilterBase& filter,
                     const VEXA::QUOR::CBaseFilterParameter& parameters) override;

    // Without a calibration held, X becomes the masses of Y's indexes under the given
    // one, which is then held itself (as a child, like one set by SetCalibration). With one held, X
    // moves from the held calibrator to one that carries the given main constants on the held
    // strategy. A null calibration throws 0xC8300005; a conversion that a calibrator in an error
    // state refuses throws 0xC8300020 with that state and changes nothing; an X that is not
    // ascending afterwards throws 0xC830001B (the new masses and calibration stay).
    void Calibrate(CPELTPtr<ICalibration> calibration) override;

    ~CData2D() override;

protected:
    CData2D();
    CData2D(const CData2D& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IData2D*>(this));
    }

private:
    bool IsWindowValidFor(const CPELTPtr<IData1D>& data) const;
    // Unsubscribes from the old child, holds the new one and subscribes to it.
    template <class T> void ReplaceChild(CPELTPtr<T>& member, const CPELTPtr<T>& child);

    CPELTPtr<IData1D> m_pXData;
    CPELTPtr<IData1D> m_pYData;
    CPELTPtr<ICalibration> m_pCalibration;
    int32_t m_lStartIndex = 0;
    int32_t m_lEndIndex = -1;
};

} // namespace VEXA::PELT

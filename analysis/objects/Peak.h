#pragma once
// A peak of a spectrum's peak list: the quantities a peak finder measured, each stored as
// an optional value under a fixed key, with the calibration of the spectrum it was found
// in. The finder peaks keep the finder's row beside the map so that a recalibration works
// on the finder's own record and writes the moved values back.

#include "analysis/objects/Calibration.h"
#include "analysis/objects/Capabilities.h"
#include "analysis/objects/ReCalibrationAlgorithm.h"
#include "analysis/objects/ValueMap.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/calibration/ReCalibrationControl.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderResult.h"

#include <utility>

namespace VEXA::PELT {

// The finder that produced a peak (key "meth").
using _EPeakFinderAlgorithm = int;
inline constexpr _EPeakFinderAlgorithm kStandardFinderDefault = 0;
inline constexpr _EPeakFinderAlgorithm kStandardFinderFirstMode = 1;
inline constexpr _EPeakFinderAlgorithm kStandardFinderSecondMode = 2;
inline constexpr _EPeakFinderAlgorithm kNoFinder = 3;
inline constexpr _EPeakFinderAlgorithm kQuilAnnotation = 4;
inline constexpr _EPeakFinderAlgorithm kSumFinder = 5;

struct CPeakConstants {
    inline static const std::string s_sPeakFinderAlgorithm = "meth";
    inline static const std::string s_sType = "type";
    inline static const std::string s_sMass = "mass";
    inline static const std::string s_sIntensity = "absi";
    inline static const std::string s_sArea = "area";
    inline static const std::string s_sStartIndex = "lind";
    inline static const std::string s_sEndIndex = "rind";
    inline static const std::string s_sGoodness = "goodn";
    inline static const std::string s_sSignalToNoiseRatio = "s2n";
    inline static const std::string s_sResolution = "reso";
    inline static const std::string s_sChiSquare = "chisq";
    inline static const std::string s_sBaselineHeight = "baslh";
    inline static const std::string s_sBackground = "background";
    inline static const std::string s_sIndex = "ind";
};

// Getters answer false (output untouched) when the value is absent; setters replace it.
class IPeak : public IObject {
public:
    virtual bool GetPeakFinderAlgorithm(_EPeakFinderAlgorithm& algorithm) const = 0;
    virtual void SetPeakFinderAlgorithm(_EPeakFinderAlgorithm algorithm) = 0;
    virtual bool GetType(int& type) const = 0;
    virtual void SetType(int type) = 0;
    virtual bool GetMass(double& mass) const = 0;
    // Also writes the fractional index under the calibration, when the peak has one.
    virtual void SetMass(double mass) = 0;
    virtual bool GetIntensity(double& intensity) const = 0;
    virtual void SetIntensity(double intensity) = 0;
    virtual bool GetArea(double& area) const = 0;
    virtual void SetArea(double area) = 0;
    // The width is m/z divided by resolution; it is never stored.
    virtual bool GetWidth(double& width) const = 0;
    // Writes the resolution when the m/z is set and the width is positive; else nothing.
    virtual void SetWidth(double width) = 0;
    virtual bool GetStartIndex(double& index) const = 0;
    virtual void SetStartIndex(double index) = 0;
    virtual bool GetEndIndex(double& index) const = 0;
    virtual void SetEndIndex(double index) = 0;
    virtual bool GetGoodness(double& goodness) const = 0;
    virtual void SetGoodness(double goodness) = 0;
    virtual bool GetSignalToNoiseRatio(double& ratio) const = 0;
    virtual void SetSignalToNoiseRatio(double ratio) = 0;
    virtual bool GetResolution(double& resolution) const = 0;
    virtual void SetResolution(double resolution) = 0;
    virtual bool GetChiSquare(double& chiSquare) const = 0;
    virtual void SetChiSquare(double chiSquare) = 0;
    virtual bool GetBaselineHeight(double& height) const = 0;
    virtual void SetBaselineHeight(double height) = 0;
    virtual bool GetBackgroundFlag(bool& background) const = 0;
    virtual void SetBackgroundFlag(bool background) = 0;
};

// The plain peak (read from an analysis folder); the base of the finder peaks.
class CPeak : public CValueMap,
              public IPeak,
              public ICreationCounter,
              public ICalibrationObject,
              public ICalibratable {
public:
    // Only "meth" set; the calibration (may be null) is shared.
    static CPELTPtr<IPeak> Create(_EPeakFinderAlgorithm algorithm,
                                  const CPELTPtr<ICalibration>& calibration);

    // The values, a deep copy of the calibration and a new creation identifier.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    bool GetPeakFinderAlgorithm(_EPeakFinderAlgorithm& algorithm) const override;
    void SetPeakFinderAlgorithm(_EPeakFinderAlgorithm algorithm) override;
    bool GetType(int& type) const override;
    void SetType(int type) override;
    bool GetMass(double& mass) const override;
    void SetMass(double mass) override;
    bool GetIntensity(double& intensity) const override;
    void SetIntensity(double intensity) override;
    bool GetArea(double& area) const override;
    void SetArea(double area) override;
    bool GetWidth(double& width) const override;
    void SetWidth(double width) override;
    bool GetStartIndex(double& index) const override;
    void SetStartIndex(double index) override;
    bool GetEndIndex(double& index) const override;
    void SetEndIndex(double index) override;
    bool GetGoodness(double& goodness) const override;
    void SetGoodness(double goodness) override;
    bool GetSignalToNoiseRatio(double& ratio) const override;
    void SetSignalToNoiseRatio(double ratio) override;
    bool GetResolution(double& resolution) const override;
    void SetResolution(double resolution) override;
    bool GetChiSquare(double& chiSquare) const override;
    void SetChiSquare(double chiSquare) override;
    bool GetBaselineHeight(double& height) const override;
    void SetBaselineHeight(double height) override;
    bool GetBackgroundFlag(bool& background) const override;
    void SetBackgroundFlag(bool background) override;

    uint32_t GetCreationID() const override { return m_CreationID.Get(); }

    const CPELTPtr<ICalibration>& GetCalibration() const override { return m_pCalibration; }
    // Stores the calibration; the values (the index included) are not recomputed.
    void SetCalibration(CPELTPtr<ICalibration> calibration) override;
    // Moves the values from the current calibration to the new main constants, then
    // stores the new calibration. A recalibration the toolbox refuses part-way changes
    // no value and keeps the old calibration, so values and calibration stay a pair; so
    // does a new calibrator that is not in its OK state.
    void Calibrate(CPELTPtr<ICalibration> calibration) override;

protected:
    explicit CPeak(const CPELTPtr<ICalibration>& calibration) : m_pCalibration(calibration) {}
    CPeak(const CPeak& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IPeak*>(this));
    }

    // Moves the values from the old calibrator to the new one through the peak's row;
    // false (the map untouched) when the toolbox did not convert the whole row.
    virtual bool Recalibrate(const VEXA::QUOR::CCalibrator& oldCalibrator,
                             const VEXA::QUOR::CCalibrator& newCalibrator);

    // Sets the resolution from m/z and width when both are valid and above the double
    // epsilon.
    void SetResolutionFromRow(bool massValid, double mass, bool widthValid, double width);
    // Makes the held pointer and switches notification on.
    template <class Made> static CPELTPtr<IPeak> Hold(Made* made) {
        CPELTPtr<IPeak> held(static_cast<IPeak*>(made));
        made->SwitchNotificationOn();
        return held;
    }

private:
    CPELTPtr<ICalibration> m_pCalibration;
    CCreationID<CPeak> m_CreationID;
};

// A peak of the standard finder.
class CStandardPeak : public CPeak {
public:
    static CPELTPtr<IPeak> Create(_EPeakFinderAlgorithm algorithm,
                                  const VEXA::QUOR::tagStandardFinderResult& row,
                                  const CPELTPtr<ICalibration>& calibration);
    CPELTPtr<IObject> Clone() const override;
    const VEXA::QUOR::tagStandardFinderResult& GetRow() const { return m_Row; }

protected:
    CStandardPeak(const VEXA::QUOR::tagStandardFinderResult& row,
                  const CPELTPtr<ICalibration>& calibration);
    CStandardPeak(const CStandardPeak& other) = default;
    bool Recalibrate(const VEXA::QUOR::CCalibrator& oldCalibrator,
                     const VEXA::QUOR::CCalibrator& newCalibrator) override;

private:
    void FillFrom(const VEXA::QUOR::tagStandardFinderResult& row);
    VEXA::QUOR::tagStandardFinderResult ReadRow() const;

    VEXA::QUOR::tagStandardFinderResult m_Row;
};

// A peak of the isotope-pattern annotation: its m/z and intensity are those of the fitted
// pattern's monoisotopic line, the values the analysis shows. A recalibration moves the
// map's values through the annotation row; the kept row stays as the annotation
// delivered it.
class CQuilPeak : public CPeak {
public:
    // The peak keeps the row: a caller done with its row moves it in (the row holds the
    // pattern's simulated series, a few hundred kB each at ten million points).
    static CPELTPtr<IPeak> Create(_EPeakFinderAlgorithm algorithm,
                                  VEXA::QUOR::tagQuilFinderResult row,
                                  const CPELTPtr<ICalibration>& calibration);
    CPELTPtr<IObject> Clone() const override;
    const VEXA::QUOR::tagQuilFinderResult& GetRow() const { return m_Row; }
    // The kept row with the map's values written back into their fields.
    VEXA::QUOR::tagQuilFinderResult ReadRow() const;

protected:
    CQuilPeak(VEXA::QUOR::tagQuilFinderResult row, const CPELTPtr<ICalibration>& calibration)
        : CPeak(calibration), m_Row(std::move(row)) {}
    CQuilPeak(const CQuilPeak& other) = default;
    bool Recalibrate(const VEXA::QUOR::CCalibrator& oldCalibrator,
                     const VEXA::QUOR::CCalibrator& newCalibrator) override;

private:
    void FillFrom(const VEXA::QUOR::tagQuilFinderResult& row);

    VEXA::QUOR::tagQuilFinderResult m_Row;
};

// A peak of the sum finder.
class CGeneralPeak : public CPeak {
public:
    static CPELTPtr<IPeak> Create(_EPeakFinderAlgorithm algorithm,
                                  const VEXA::QUOR::tagPeakFinderResult& row,
                                  const CPELTPtr<ICalibration>& calibration);
    CPELTPtr<IObject> Clone() const override;
    const VEXA::QUOR::tagPeakFinderResult& GetRow() const { return m_Row; }

protected:
    CGeneralPeak(const VEXA::QUOR::tagPeakFinderResult& row,
                 const CPELTPtr<ICalibration>& calibration)
        : CPeak(calibration), m_Row(row) {}
    CGeneralPeak(const CGeneralPeak& other) = default;
    bool Recalibrate(const VEXA::QUOR::CCalibrator& oldCalibrator,
                     const VEXA::QUOR::CCalibrator& newCalibrator) override;

private:
    VEXA::QUOR::tagPeakFinderResult m_Row;
};

// Conversions between the model's peaks and the toolbox's peak rows.
class CQUORConverter {
public:
    // False for a null peak or one without m/z or intensity. The indexes come from the
    // peak's calibration (invalid without one).
    static bool ConvertPeak(const CPELTPtr<IPeak>& peak, VEXA::QUOR::tagPeakFinderResult& row);
    // Calls the setters of the valid fields and sets the resolution from m/z and width;
    // false for a null peak. The indexes are not carried over.
    static bool ConvertPeak(const VEXA::QUOR::tagPeakFinderResult& row,
                            const CPELTPtr<IPeak>& peak);
    // 0 to 11 become the toolbox's recalibration mode of the same number; any other
    // value answers false and leaves the mode alone.
    static bool
    ConvertCalibrationAlgorithm(const _EReCalibrationAlgorithm& algorithm,
                                VEXA::QUOR::CReCalibrationControl::ENUM_RECAL_MODE& mode);
};

} // namespace VEXA::PELT

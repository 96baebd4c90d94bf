#pragma once
// The value records a processing method's parameter object is made of. Each knows its
// defaults, writes itself as one element of the method file and reads itself back by
// element name (a missing or unreadable value keeps what the record held). The data
// members are public: processing, the calibrators, the mass-list table, the method
// editor and the report components read and write them directly.
//
// FromXMLElement throws VEXA::PEAKORA::CPKException 0xC82000AC when it is handed an
// element of another name.

#include "app/support/XMLDocument.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VEXA::PKMETHODPARAMS {

// Smoothing algorithms of the processing record.
enum _ESmoothingAlgorithm : int32_t {
    eSmoothSavitzkyGolay = 0,
    eSmoothGauss = 1,
    eSmoothSquare = 2,
    eSmoothChemicalNoise = 3,
};

// Peak-finder sections of the mass-list record.
enum : int32_t {
    ePeakFinderApex = 1,
    ePeakFinderCentroid = 2,
    ePeakFinderQuil = 4,
    ePeakFinderSum = 5,
};

// ------------------------------------------------------------------ processing

class CQVMethodProcParams {
public:
    CQVMethodProcParams();
    CQVMethodProcParams(const CQVMethodProcParams&) = default;
    CQVMethodProcParams& operator=(const CQVMethodProcParams&) = default;
    virtual ~CQVMethodProcParams();
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);

    double m_dSmoothingWidth; // in mass units
    _ESmoothingAlgorithm m_eSmoothingAlgorithm;
    int32_t m_iSmoothingCycles;
    double m_dBaselineFlatness;
    bool m_bReplaceOriginalSpectrum; // replace the unprocessed spectrum
};
bool operator==(const CQVMethodProcParams& a, const CQVMethodProcParams& b);

// ------------------------------------------------------------------ display

class CQVMethodDisplayParams {
public:
    CQVMethodDisplayParams();
    CQVMethodDisplayParams(const CQVMethodDisplayParams&) = default;
    CQVMethodDisplayParams& operator=(const CQVMethodDisplayParams&) = default;
    virtual ~CQVMethodDisplayParams();
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);

    int32_t m_iMassPrecision; // decimals shown for masses
};
bool operator==(const CQVMethodDisplayParams& a, const CQVMethodDisplayParams& b);

// ------------------------------------------------------------------ column layout

struct tagColumnDescription {
    std::string m_sShortDescription; // column header
    std::string m_sLongDescription;
};

// Column id to texts, enumerated in the order every column list of the programs shows:
// that of a hash table of 17 buckets, bucket (id / 16) mod 17, buckets ascending, and
// within a bucket the column added last first. The ten mass-list columns share bucket 0
// and are added in ascending order, so they are listed 10, 9, ..., 1.
class CColumnDescriptionMap {
public:
    using value_type = std::pair<int32_t, tagColumnDescription>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    static constexpr uint32_t kBuckets = 17;
    // Negative ids hash as their unsigned 32-bit pattern.
    static uint32_t BucketOf(int32_t id) { return (static_cast<uint32_t>(id) >> 4) % kBuckets; }

    // A new id goes to the head of its bucket; an existing one keeps its place.
    tagColumnDescription& operator[](int32_t id);
    iterator find(int32_t id);
    const_iterator find(int32_t id) const;
    size_t count(int32_t id) const { return find(id) == end() ? 0 : 1; }
    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    void clear() { m_Entries.clear(); }
    iterator begin() { return m_Entries.begin(); }
    iterator end() { return m_Entries.end(); }
    const_iterator begin() const { return m_Entries.begin(); }
    const_iterator end() const { return m_Entries.end(); }

private:
    std::vector<value_type> m_Entries; // kept in enumeration order
};

// The visible columns of a list, in display order, with their widths. The texts of the
// columns come from the kind's table (FillMapImpl), loaded when first asked for.
class CQVMethodLayoutParams {
public:
    CQVMethodLayoutParams();
    CQVMethodLayoutParams(const CQVMethodLayoutParams& other);
    virtual ~CQVMethodLayoutParams();
    // Copies identifiers and widths; the description map becomes a copy of the other's.
    virtual CQVMethodLayoutParams& operator=(const CQVMethodLayoutParams& other);
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);

    // False (description unchanged) for an identifier the kind does not know.
    bool GetColumnDescription(int32_t id, tagColumnDescription& description) const;
    // An unknown identifier gives the empty text and false.
    bool GetShortString(int32_t id, std::string& text) const;
    // The short texts of the visible columns in display order (empty for unknown ones).
    void GetSelectedHeaderNames(std::vector<std::string>& names) const;

    // Every column of the kind, in the map's order: formatted descriptions; ids with
    // their long texts.
    void GetAllHeaderNames(std::vector<std::string>& names) const;
    void GetAllLongHeaderNames(std::vector<int32_t>& ids, std::vector<std::string>& texts) const;
    // The formatted description of each visible column, in display order (empty for an
    // id the kind does not know).
    void GetSelectedDescriptionsString(std::vector<std::string>& names) const;
    // False (text emptied) for an id the kind does not know.
    bool GetLongString(int32_t id, std::string& text) const;
    int32_t GetNumHeader() const;
    int32_t GetNumSelectedHeader() const { return static_cast<int32_t>(m_aColumnIDs.size()); }
    // Rebuilds the visible columns from texts in display order, each a short text or a
    // formatted description; a text naming no column adds nothing. The widths are cut or
    // filled with 80 to one per text.
    void ConvertColumnStringToType(const std::vector<std::string>& texts);

    std::vector<int32_t> m_aColumnIDs;
    std::vector<int32_t> m_aColumnWidths; // same length, width of the column at that position
    mutable CColumnDescriptionMap m_mapColumnDescriptions;

protected:
    virtual void FillMapImpl() const = 0;
    // "Intensity ( Intens.)": the long text, " ( ", the short text, ")".
    static std::string FormatLongDescription(const tagColumnDescription& description);

private:
    void FillMap() const;
};
bool operator==(const CQVMethodLayoutParams& a, const CQVMethodLayoutParams& b);

class CQVMethodMassListLayoutParams : public CQVMethodLayoutParams {
public:
    // Shows m/z and intensity, each 70 wide.
    CQVMethodMassListLayoutParams();
    CQVMethodMassListLayoutParams(const CQVMethodMassListLayoutParams&) = default;
    CQVMethodMassListLayoutParams& operator=(const CQVMethodMassListLayoutParams& other);
    CQVMethodLayoutParams& operator=(const CQVMethodLayoutParams& other) override;
    ~CQVMethodMassListLayoutParams() override;

protected:
    void FillMapImpl() const override;
};

// ------------------------------------------------------------------ building blocks

class CBuildingBlockParams {
public:
    CBuildingBlockParams();
    CBuildingBlockParams(const CBuildingBlockParams&) = default;
    CBuildingBlockParams& operator=(const CBuildingBlockParams&) = default;
    virtual ~CBuildingBlockParams();
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);
    // Defined by the method editor (app/PKMethodEditor), which alone reads block files:
    // the name becomes the file's title and the strings its non-empty lines (split at
    // LF, a CR kept, the text ending at a NUL). A file that cannot be read raises the
    // platform's file exception with the name already replaced and the strings empty.
    void ReadFromYombaASCII(const std::string& path);
    void ClearBuildingBlockStrings();

    std::string m_sName;
    std::vector<std::string> m_vBuildingBlocks; // formulas for the isotope-pattern annotation
};
bool operator==(const CBuildingBlockParams& a, const CBuildingBlockParams& b);

// ------------------------------------------------------------------ peak finding

class CQVMethodMassListApex {
public:
    CQVMethodMassListApex();
    CQVMethodMassListApex(const CQVMethodMassListApex&) = default;
    CQVMethodMassListApex& operator=(const CQVMethodMassListApex&) = default;
    virtual ~CQVMethodMassListApex();
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);
    // Zero thresholds, no peak-count limit, no baseline subtraction required.
    void SetDefaultPeakPickingParams();

    double m_dPeakWidth;
    double m_dThreshSN;
    double m_dRelThresholdBasePeak;
    int32_t m_iMaxNumberOfPeaks;
    bool m_bAssureBaselineSubtraction;
};
bool operator==(const CQVMethodMassListApex& a, const CQVMethodMassListApex& b);

class CQVMethodMassListCentroid {
public:
    CQVMethodMassListCentroid();
    CQVMethodMassListCentroid(const CQVMethodMassListCentroid&) = default;
    CQVMethodMassListCentroid& operator=(const CQVMethodMassListCentroid&) = default;
    virtual ~CQVMethodMassListCentroid();
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);
    void SetDefaultPeakPickingParams();

    double m_dPeakWidth;
    double m_dThreshSN;
    double m_dRelThresholdBasePeak;
    double m_dCentroidPercent;
    int32_t m_iMaxNumberOfPeaks;
    bool m_bAssureBaselineSubtraction;
};
bool operator==(const CQVMethodMassListCentroid& a, const CQVMethodMassListCentroid& b);

class CQVMethodMassListQuilParams {
public:
    CQVMethodMassListQuilParams();
    CQVMethodMassListQuilParams(const CQVMethodMassListQuilParams&) = default;
    CQVMethodMassListQuilParams& operator=(const CQVMethodMassListQuilParams&) = default;
    virtual ~CQVMethodMassListQuilParams();
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);
    void SetDefaultPeakPickingParams();

    double m_dRelThresholdBasePeak;
    double m_dGoodnessThreshold;
    double m_dThreshSN;
    int32_t m_iMaxNumberOfPeaks;
    CBuildingBlockParams m_BuildingBlocks;
    bool m_bRemoveFragments;
    double m_dFragmentWidth;
};
bool operator==(const CQVMethodMassListQuilParams& a, const CQVMethodMassListQuilParams& b);

class CQVMethodMassListSum {
public:
    CQVMethodMassListSum();
    CQVMethodMassListSum(const CQVMethodMassListSum&) = default;
    CQVMethodMassListSum& operator=(const CQVMethodMassListSum&) = default;
    virtual ~CQVMethodMassListSum();
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);
    void SetDefaultPeakPickingParams();

    double m_dPeakWidth;
    double m_dThreshSN;
    double m_dRelThresholdBasePeak;
    int32_t m_iMaxNumberOfPeaks;
};
bool operator==(const CQVMethodMassListSum& a, const CQVMethodMassListSum& b);

// Which peak finder to use, and the parameters of each: all four sections are kept and
// written whichever is chosen.
class CQVMethodMassList {
public:
    CQVMethodMassList();
    CQVMethodMassList(const CQVMethodMassList&) = default;
    CQVMethodMassList& operator=(const CQVMethodMassList&) = default;
    virtual ~CQVMethodMassList();
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);
    // All four sections; the algorithm stays.
    void SetDefaultPeakPickingParams();

    // The chosen algorithm's values, with fallbacks for an algorithm without them.
    double GetRelThreshold() const;
    double GetSignalToNoiseThreshold() const;
    double GetCentroidPercent() const;
    double GetPeakWidth() const;
    int32_t GetMaxNumberOfPeaks() const;
    bool AssureBaseLineSubtraction() const;

    int32_t m_iPeakFinderAlgorithm;
    CQVMethodMassListApex m_Apex;
    CQVMethodMassListCentroid m_Centroid;
    CQVMethodMassListQuilParams m_Quil;
    CQVMethodMassListSum m_Sum;
};
bool operator==(const CQVMethodMassList& a, const CQVMethodMassList& b);

// ------------------------------------------------------------------ MS recalibration

enum _ECalibrationStategy : int32_t {
    eStatisticalPeptideCalibration = 0,
    eCalibrantListCalibration = 1,
};

enum _EPreCalibrationStrategy : int32_t {
    eNearNeighbourCalibrant = 0,
    eDistantCalibrant = 1,
    eUserDefinedTolerance = 2,
};

class CQVMethodMSRecalibrationParams {
public:
    CQVMethodMSRecalibrationParams();
    CQVMethodMSRecalibrationParams(const CQVMethodMSRecalibrationParams&) = default;
    CQVMethodMSRecalibrationParams& operator=(const CQVMethodMSRecalibrationParams&) = default;
    virtual ~CQVMethodMSRecalibrationParams();
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);

    _ECalibrationStategy GetCalibrationStrategy() const { return m_eCalibrationStrategy; }
    void SetCalibrationStrategy(const _ECalibrationStategy& strategy) {
        m_eCalibrationStrategy = strategy;
    }
    _EPreCalibrationStrategy GetPreCalibrationStrategy() const { return m_ePreCalibrationStrategy; }
    void SetPreCalibrationStrategy(const _EPreCalibrationStrategy& strategy) {
        m_ePreCalibrationStrategy = strategy;
    }
    bool GetQuadraticCalibration() const { return m_bQuadraticCalibration; }
    void SetQuadraticCalibration(bool quadratic) { m_bQuadraticCalibration = quadratic; }
    std::string GetListName() const { return m_sListName; }
    void SetListName(const std::string& name) { m_sListName = name; }
    double GetTolerancePPM() const { return m_dTolerancePPM; }
    void SetTolerancePPM(const double& tolerance) { m_dTolerancePPM = tolerance; }

    _ECalibrationStategy m_eCalibrationStrategy;
    _EPreCalibrationStrategy m_ePreCalibrationStrategy;
    bool m_bQuadraticCalibration;
    std::string m_sListName; // reference (calibrant) list
    double m_dTolerancePPM;
};
bool operator==(const CQVMethodMSRecalibrationParams& a, const CQVMethodMSRecalibrationParams& b);

// ------------------------------------------------------------------ fragment pasting

class CPKMethodZOLTPasteParams {
public:
    CPKMethodZOLTPasteParams();
    CPKMethodZOLTPasteParams(const CPKMethodZOLTPasteParams&) = default;
    CPKMethodZOLTPasteParams& operator=(const CPKMethodZOLTPasteParams&) = default;
    virtual ~CPKMethodZOLTPasteParams();
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const;
    virtual void FromXMLElement(CXMLElement& element);
    bool operator==(const CPKMethodZOLTPasteParams& other) const;

    bool m_bSmooth;           // smooth each segment before pasting
    bool m_bSubtractBaseline; // subtract each segment's baseline before pasting
};

// Reals compare relatively: |a - b| <= 2^-52 * max(|a|, |b|).
bool EqualReals(double a, double b);

} // namespace VEXA::PKMETHODPARAMS

/*
 * Stores finder settings as key and value pairs in a CValueMap and exposes them through interfaces
 * of typed virtual getters and setters. A call on an interface reaches a macro-generated override,
 * which picks the key constant by the parameter's name and the overload in detail by its type, and
 * that overload calls the matching map operation. Create and Clone in the concrete classes both
 * pass their new object through Hold, which returns a counted interface pointer with notification
 * switched on. A new parameter needs a key constant, an interface line and an implementation line,
 * and a new value type also needs a pair of overloads in detail.
 */
#pragma once
// The parameter objects of the peak-finder filters: value maps with typed accessors. Every
// parameter is optional; one that was never set is absent from the map, and the finder
// then keeps the toolbox's own default for it. One interface family serves the three
// finders: the common part, extended by the standard, the sum and the Quil finder.

#include "analysis/objects/ValueMap.h"

#include <string>
#include <vector>

namespace VEXA::PELT {

// The accessor macro pastes the parameter name onto s_s, so a constant's name must match its
// accessor exactly: ChargeLimit yields GetChargeLimit, SetChargeLimit and the lookup of
// s_sChargeLimit. A misspelt name fails to compile, but a wrong key text does not; two constants
// with the same text would share one map entry. Changing a text makes values already stored under
// the old one unreachable.
struct CPeakFinderParameterConstants {
    inline static const std::string s_sApplicationName = "ApplicationName";
    inline static const std::string s_sPeakFinderAlgorithm = "PeakFinderAlgorithm";
    inline static const std::string s_sPointDetectMass = "PointDetectMass";
    inline static const std::string s_sStartMass = "StartMass";
    inline static const std::string s_sEndMass = "EndMass";
    inline static const std::string s_sMinIntensity = "MinIntensity";
    inline static const std::string s_sMaxIntensity = "MaxIntensity";
    inline static const std::string s_sPeakWidth = "PeakWidth";
    inline static const std::string s_sNoise = "Noise";
    inline static const std::string s_sSignalToNoiseThreshold = "SignalToNoiseThreshold";
    inline static const std::string s_sRelativeThresholdBasePeak = "RelativeThresholdBasePeak";
    inline static const std::string s_sCentroidMultiplePeaks = "CentroidMultiplePeaks";
    inline static const std::string s_sCentroidMultiplePeaksConsiderValleys =
        "CentroidMultiplePeaksConsiderValleys";
    inline static const std::string s_sCentroidPercent = "CentroidPercent";
    inline static const std::string s_sMaxPeakCount = "MaxPeakCount";
    inline static const std::string s_sMaxPeakCountCriteria = "MaxPeakCountCriteria";
    inline static const std::string s_sAreaLevelBaseline = "AreaLevelBaseline";
    inline static const std::string s_sBaselineFlatness = "BaselineFlatness";
    inline static const std::string s_sMedianBaselineLevel = "MedianBaselineLevel";
    inline static const std::string s_sSummationWidth = "SummationWidth";
    inline static const std::string s_sAreaStrategy = "AreaStrategy";
    inline static const std::string s_sVaryingPeakWidthStart = "VaryingPeakWidthStart";
    inline static const std::string s_sVaryingPeakWidthEnd = "VaryingPeakWidthEnd";
    inline static const std::string s_sVaryingPeakWidthSegments = "VaryingPeakWidthSegments";
    inline static const std::string s_sChargeLimit = "ChargeLimit";
    inline static const std::string s_sChargeThreshold = "ChargeThreshold";
    inline static const std::string s_sGoodnessThreshold = "GoodnessThreshold";
    inline static const std::string s_sBuildingBlockStrings = "BuildingBlockStrings";
    inline static const std::string s_sExclusionMassRanges = "ExclusionMassRanges";
    inline static const std::string s_sIsoDistLevel = "IsoDistLevel";
    inline static const std::string s_sChargeCarrierMass = "ChargeCarrierMass";
    inline static const std::string s_sWidthFragments = "WidthFragments";
    inline static const std::string s_sRemoveFragments = "RemoveFragments";
};

// Getter and setter pairs of one key. A getter answers false (output untouched) when the
// key is absent or holds another type; a setter stores a new value under the key.
#define PELT_FINDER_PARAMETER(Name, Type)                                                          \
    virtual bool Get##Name(Type& value) const = 0;                                                 \
    virtual void Set##Name(const Type& value) = 0;

// The inner macro is expanded where this list is used, not where it is defined, so the list works
// only while PELT_FINDER_PARAMETER is defined. The types are macro arguments, so one with a bare
// comma, such as a map of two types, would be split in two and needs an alias first.
#define PELT_FINDER_PARAMETERS_COMMON                                                              \
    PELT_FINDER_PARAMETER(ApplicationName, std::string)                                            \
    PELT_FINDER_PARAMETER(PeakFinderAlgorithm, int)                                                \
    PELT_FINDER_PARAMETER(PointDetectMass, double)                                                 \
    PELT_FINDER_PARAMETER(StartMass, double)                                                       \
    PELT_FINDER_PARAMETER(EndMass, double)                                                         \
    PELT_FINDER_PARAMETER(MinIntensity, double)                                                    \
    PELT_FINDER_PARAMETER(MaxIntensity, double)                                                    \
    PELT_FINDER_PARAMETER(PeakWidth, double)                                                       \
    PELT_FINDER_PARAMETER(Noise, double)                                                           \
    PELT_FINDER_PARAMETER(SignalToNoiseThreshold, double)                                          \
    PELT_FINDER_PARAMETER(RelativeThresholdBasePeak, double)                                       \
    PELT_FINDER_PARAMETER(CentroidMultiplePeaks, bool)                                             \
    PELT_FINDER_PARAMETER(CentroidMultiplePeaksConsiderValleys, bool)                              \
    PELT_FINDER_PARAMETER(CentroidPercent, double)                                                 \
    PELT_FINDER_PARAMETER(MaxPeakCount, int)                                                       \
    PELT_FINDER_PARAMETER(MaxPeakCountCriteria, int)

// Code that holds only this interface can set up what the finders share but cannot reach the
// settings the derived interfaces add.
class IPeakFinderParameter : public IObject {
public:
    // Each entry becomes two pure virtual functions. CPeakFinderParameterBase repeats the same
    // list by hand for the implementations: an entry missing there leaves the concrete classes
    // abstract, so their Create no longer compiles, and an extra one fails on override.
    PELT_FINDER_PARAMETERS_COMMON
};

// Adds one integer setting to the common ones; the baseline settings of the other two finders are
// not available through it.
class IStandardPeakFinderParameter : public IPeakFinderParameter {
public:
    PELT_FINDER_PARAMETER(AreaLevelBaseline, int)
};

// BaselineFlatness and MedianBaselineLevel are declared here and again for the Quil finder, not in
// the common part, so the standard finder does not offer them. The start, end and segment count of
// the varying peak width are three independent keys: setting one neither sets nor checks the
// others.
class ISumPeakFinderParameter : public IPeakFinderParameter {
public:
    PELT_FINDER_PARAMETER(BaselineFlatness, double)
    PELT_FINDER_PARAMETER(MedianBaselineLevel, double)
    PELT_FINDER_PARAMETER(SummationWidth, int)
    PELT_FINDER_PARAMETER(AreaStrategy, int)
    PELT_FINDER_PARAMETER(VaryingPeakWidthStart, double)
    PELT_FINDER_PARAMETER(VaryingPeakWidthEnd, double)
    PELT_FINDER_PARAMETER(VaryingPeakWidthSegments, int)
};

// ChargeThreshold is an int while GoodnessThreshold is a double. Passing 2.7 to SetChargeThreshold
// converts it to 2 before the setter runs, whereas SetGoodnessThreshold keeps 2.7.
class IQuilPeakFinderParameter : public IPeakFinderParameter {
public:
    PELT_FINDER_PARAMETER(BaselineFlatness, double)
    PELT_FINDER_PARAMETER(MedianBaselineLevel, double)
    PELT_FINDER_PARAMETER(ChargeLimit, int)
    PELT_FINDER_PARAMETER(ChargeThreshold, int)
    PELT_FINDER_PARAMETER(GoodnessThreshold, double)
    PELT_FINDER_PARAMETER(BuildingBlockStrings, std::vector<std::string>)
    PELT_FINDER_PARAMETER(ExclusionMassRanges, std::vector<double>)
    PELT_FINDER_PARAMETER(IsoDistLevel, double)
    PELT_FINDER_PARAMETER(ChargeCarrierMass, double)
    PELT_FINDER_PARAMETER(WidthFragments, double)
    PELT_FINDER_PARAMETER(RemoveFragments, bool)
};

#undef PELT_FINDER_PARAMETER

namespace detail {
// The typed map operation behind each accessor.
inline bool GetParameter(const CValueMap& map, const std::string& key, std::string& v) {
    // The overload is chosen by the type of the output variable alone. As the output is a
    // non-const reference, no numeric conversion can take place, so each parameter is read with
    // exactly the type its macro line names.
    return map.GetStringValue(key, v);
}
inline bool GetParameter(const CValueMap& map, const std::string& key, int& v) {
    return map.GetIntegerValue(key, v);
}
// The output may be reset even when the answer is false, so a direct caller must not preload a
// default in it. The generated getters allow that: with 5.0 in the caller's variable and no
// PeakWidth in the map, GetPeakWidth answers false and the 5.0 stays.
inline bool GetParameter(const CValueMap& map, const std::string& key, double& v) {
    return map.GetDoubleValue(key, v);
}
inline bool GetParameter(const CValueMap& map, const std::string& key, bool& v) {
    return map.GetBoolValue(key, v);
}
inline bool GetParameter(const CValueMap& map, const std::string& key,
                         std::vector<std::string>& v) {
    return map.GetStringVectorValue(key, v);
}
// The list is read as one flat sequence of doubles; neither its length nor its order is checked
// here.
inline bool GetParameter(const CValueMap& map, const std::string& key, std::vector<double>& v) {
    return map.GetDoubleVectorValue(key, v);
}
inline void SetParameter(CValueMap& map, const std::string& key, const std::string& v) {
    // Call the setters with a value of the exact parameter type, as the generated accessors do. A
    // bare string literal would choose the bool overload, because pointer to bool is a standard
    // conversion and ranks above the construction of a std::string.
    map.SetStringValue(key, v);
}
inline void SetParameter(CValueMap& map, const std::string& key, const int& v) {
    map.SetIntegerValue(key, v);
}
inline void SetParameter(CValueMap& map, const std::string& key, const double& v) {
    map.SetDoubleValue(key, v);
}
inline void SetParameter(CValueMap& map, const std::string& key, const bool& v) {
    // Flags have their own map operation and are not stored as integers, so the reading side must
    // use the bool overload too.
    map.SetBoolValue(key, v);
}
inline void SetParameter(CValueMap& map, const std::string& key,
                         const std::vector<std::string>& v) {
    map.SetStringVectorValue(key, v);
}
inline void SetParameter(CValueMap& map, const std::string& key, const std::vector<double>& v) {
    map.SetDoubleVectorValue(key, v);
}
} // namespace detail

// A getter that answers false also leaves the output alone for a type mismatch: the
// map's typed getters reset it, so the read goes through a temporary.
#define PELT_FINDER_PARAMETER_IMPL(Name, Type)                                                     \
    bool Get##Name(Type& value) const override {                                                   \
        Type read{};                                                                               \
        if (!detail::GetParameter(*this, CPeakFinderParameterConstants::s_s##Name, read))          \
            return false;                                                                          \
        value = std::move(read);                                                                   \
        return true;                                                                               \
    }                                                                                              \
    void Set##Name(const Type& value) override {                                                   \
        detail::SetParameter(*this, CPeakFinderParameterConstants::s_s##Name, value);              \
    }

// The common operations of every finder's parameters on the value map.
template <class I> class CPeakFinderParameterBase : public CValueMap, public I {
public:
    // Reference counting is implemented once here for the concrete classes. The accessors below
    // name detail with a qualifier, so an overload for a new type must be declared above this
    // template to be found.
    PELT_IMPLEMENT_REFCOUNT
    PELT_FINDER_PARAMETER_IMPL(ApplicationName, std::string)
    PELT_FINDER_PARAMETER_IMPL(PeakFinderAlgorithm, int)
    PELT_FINDER_PARAMETER_IMPL(PointDetectMass, double)
    PELT_FINDER_PARAMETER_IMPL(StartMass, double)
    PELT_FINDER_PARAMETER_IMPL(EndMass, double)
    PELT_FINDER_PARAMETER_IMPL(MinIntensity, double)
    PELT_FINDER_PARAMETER_IMPL(MaxIntensity, double)
    PELT_FINDER_PARAMETER_IMPL(PeakWidth, double)
    PELT_FINDER_PARAMETER_IMPL(Noise, double)
    PELT_FINDER_PARAMETER_IMPL(SignalToNoiseThreshold, double)
    PELT_FINDER_PARAMETER_IMPL(RelativeThresholdBasePeak, double)
    PELT_FINDER_PARAMETER_IMPL(CentroidMultiplePeaks, bool)
    PELT_FINDER_PARAMETER_IMPL(CentroidMultiplePeaksConsiderValleys, bool)
    PELT_FINDER_PARAMETER_IMPL(CentroidPercent, double)
    PELT_FINDER_PARAMETER_IMPL(MaxPeakCount, int)
    PELT_FINDER_PARAMETER_IMPL(MaxPeakCountCriteria, int)

protected:
    // Declaring the copy constructor suppresses the implicit default constructor, so both are
    // spelled out. Being protected, they leave creation to the derived classes.
    CPeakFinderParameterBase() = default;
    // The finder interfaces add only virtual functions, so the parameter values to copy lie in the
    // CValueMap part.
    CPeakFinderParameterBase(const CPeakFinderParameterBase&) = default;
    // Each call makes a further counted pointer to this same object, not a copy, so the object
    // must already have a holder.
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<I*>(this));
    }

    // An empty map with change notification on, held by the interface pointer.
    template <class Made> static CPELTPtr<I> Hold(Made* made) {
        // The holder is made before notification is switched on, so the object has an owner by the
        // time GetModifiedObject may be asked for a pointer to it. Create passes a fresh object
        // and Clone a copy-constructed one, so the map need not be empty here.
        CPELTPtr<I> held(static_cast<I*>(made));
        made->SwitchNotificationOn();
        return held;
    }
};

class CStandardPeakFinderParameter : public CPeakFinderParameterBase<IStandardPeakFinderParameter> {
public:
    // No key is set on creation, not even PeakFinderAlgorithm; a caller that needs it must set it.
    static CPELTPtr<IStandardPeakFinderParameter> Create() {
        return Hold(new CStandardPeakFinderParameter());
    }
    // The copy gets its notification switched on by Hold, just like a new object. The result is
    // typed as IObject, so the caller has to get back to the finder's interface to use the
    // accessors.
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(Hold(new CStandardPeakFinderParameter(*this)));
    }
    PELT_FINDER_PARAMETER_IMPL(AreaLevelBaseline, int)

protected:
    CStandardPeakFinderParameter() = default;
    CStandardPeakFinderParameter(const CStandardPeakFinderParameter&) = default;
};

class CSumPeakFinderParameter : public CPeakFinderParameterBase<ISumPeakFinderParameter> {
public:
    static CPELTPtr<ISumPeakFinderParameter> Create() {
        return Hold(new CSumPeakFinderParameter());
    }
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(Hold(new CSumPeakFinderParameter(*this)));
    }
    // These overrides use the same key constants as the Quil class for the two baseline settings,
    // so both kinds of object store them under the same names.
    PELT_FINDER_PARAMETER_IMPL(BaselineFlatness, double)
    PELT_FINDER_PARAMETER_IMPL(MedianBaselineLevel, double)
    PELT_FINDER_PARAMETER_IMPL(SummationWidth, int)
    PELT_FINDER_PARAMETER_IMPL(AreaStrategy, int)
    PELT_FINDER_PARAMETER_IMPL(VaryingPeakWidthStart, double)
    PELT_FINDER_PARAMETER_IMPL(VaryingPeakWidthEnd, double)
    PELT_FINDER_PARAMETER_IMPL(VaryingPeakWidthSegments, int)

protected:
    CSumPeakFinderParameter() = default;
    CSumPeakFinderParameter(const CSumPeakFinderParameter&) = default;
};

// The only one of the three classes with list-valued parameters. A list is set and read as a
// whole: to add one building block, read the list, extend it and set it again.
class CQuilPeakFinderParameter : public CPeakFinderParameterBase<IQuilPeakFinderParameter> {
public:
    static CPELTPtr<IQuilPeakFinderParameter> Create() {
        return Hold(new CQuilPeakFinderParameter());
    }
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(Hold(new CQuilPeakFinderParameter(*this)));
    }
    PELT_FINDER_PARAMETER_IMPL(BaselineFlatness, double)
    PELT_FINDER_PARAMETER_IMPL(MedianBaselineLevel, double)
    PELT_FINDER_PARAMETER_IMPL(ChargeLimit, int)
    PELT_FINDER_PARAMETER_IMPL(ChargeThreshold, int)
    PELT_FINDER_PARAMETER_IMPL(GoodnessThreshold, double)
    PELT_FINDER_PARAMETER_IMPL(BuildingBlockStrings, std::vector<std::string>)
    PELT_FINDER_PARAMETER_IMPL(ExclusionMassRanges, std::vector<double>)
    PELT_FINDER_PARAMETER_IMPL(IsoDistLevel, double)
    PELT_FINDER_PARAMETER_IMPL(ChargeCarrierMass, double)
    PELT_FINDER_PARAMETER_IMPL(WidthFragments, double)
    PELT_FINDER_PARAMETER_IMPL(RemoveFragments, bool)

protected:
    // Protected like those of the other finders, so outside code gets an object only through
    // Create or Clone, and therefore already held and notifying.
    CQuilPeakFinderParameter() = default;
    CQuilPeakFinderParameter(const CQuilPeakFinderParameter&) = default;
};

#undef PELT_FINDER_PARAMETER_IMPL
#undef PELT_FINDER_PARAMETERS_COMMON

} // namespace VEXA::PELT

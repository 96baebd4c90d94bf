#pragma once
// The XML peak list: the declaration and skeleton lines of a new file and the element
// and attribute names. The element names of a peak are the attribute keys of a peak
// throughout the suite (CAttribMap<double>).
// Keys and names compare byte for byte; the members are immutable and defined before any
// code that includes this header runs.

#include <string>

namespace VEXA::SORV {

class PeakListConstants {
public:
    PeakListConstants() = delete;

    // XML declaration written as the first line of a new peak-list file
    inline static const std::string sXML_VERSION = "<?xml version=\"1.0\"?>";
    // root element
    inline static const std::string s_sXMLTAG_PEAKLIST = "pklist";
    // second line of a new peak-list file
    inline static const std::string s_sXMLTAG_PEAKLIST_TAGOPEN = "<pklist>";
    // third line of a new peak-list file
    inline static const std::string s_sXMLTAG_PEAKLIST_TAGCLOSE = "</pklist>";
    // root attribute: date and time of the peak list
    inline static const std::string s_sXMLATTR_DATE = "date";
    // root attribute: format version
    inline static const std::string s_sXMLATTR_VERSION = "version";
    // root attribute: creator
    inline static const std::string s_sXMLATTR_CREATOR = "creator";
    // root attribute: number of summed spectra
    inline static const std::string s_sXMLATTR_SHOTS = "shots";
    // element of one peak
    inline static const std::string s_sXMLTAG_PEAK = "pk";
    // peak attribute: peak-finder algorithm (written as an integer)
    inline static const std::string s_sXMLTAG_PPICKER = "meth";
    // peak attribute: peak type (written as an integer)
    inline static const std::string s_sXMLTAG_TYPE = "type";
    // peak attribute: mass
    inline static const std::string s_sXMLTAG_MASS = "mass";
    // peak attribute: data-point position of the peak
    inline static const std::string s_sXMLTAG_INDEX = "ind";
    // peak attribute: first data point of the peak
    inline static const std::string s_sXMLTAG_L_INDEX = "lind";
    // peak attribute: last data point of the peak
    inline static const std::string s_sXMLTAG_R_INDEX = "rind";
    // peak attribute: right-hand y value
    inline static const std::string s_sXMLTAG_RY = "ry";
    // peak attribute: left-hand y value
    inline static const std::string s_sXMLTAG_LY = "ly";
    // peak attribute: relative intensity
    inline static const std::string s_sXMLTAG_REL_INTENS = "reli";
    // peak attribute: absolute intensity
    inline static const std::string s_sXMLTAG_ABS_INTENS = "absi";
    // peak attribute: area
    inline static const std::string s_sXMLTAG_AREA = "area";
    // peak attribute: resolution
    inline static const std::string s_sXMLTAG_RESOLUTION = "reso";
    // peak attribute: chi-square of the peak fit
    inline static const std::string s_sXMLTAG_XI_SQUARE = "chisq";
    // peak attribute: average absolute deviation
    inline static const std::string s_sXMLTAG_AVE_ADEV = "ave_adev";
    // peak attribute: goodness of the Quil annotation
    inline static const std::string s_sXMLTAG_QUIL_GOODNESS = "goodn";
    // peak attribute: noise
    inline static const std::string s_sXMLTAG_NOISE = "noise";
    // peak attribute: signal-to-noise ratio
    inline static const std::string s_sXMLTAG_SIGNAL_TO_NOISE = "s2n";
};

} // namespace VEXA::SORV

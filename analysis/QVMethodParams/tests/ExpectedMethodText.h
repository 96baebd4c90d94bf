/*
 * Builds the expected XML of a default method parameter element as plain text. A test creates one
 * ExpectedText, adds the declaration line itself and passes the object by reference through the
 * Default functions, which append to it in document order. Nothing is parsed, sorted or checked,
 * so the order of the calls is the order of the elements. Depth is passed in and not tracked: an
 * Open needs a Close with the same tag and depth.
 */
#pragma once
// The method file text as the tables of the method file give it, built line by line for
// comparing byte for byte: CR LF line ends, one tab per level.

#include <string>
#include <vector>

namespace method_test {

// Tags and values go in as given, without XML escaping, so a caller has to pass text that is
// already escaped.
class ExpectedText {
public:
    // The depth must not be negative: the cast to size_t would turn it into a huge tab count.
    void Line(int depth, const std::string& text) {
        m_Text.append(static_cast<size_t>(depth), '\t');
        m_Text += text;
        m_Text += "\r\n";
    }
    // Keeps the element on one line: depth 1, "MassPrecision" and "1" give a tab,
    // <MassPrecision>1</MassPrecision> and CR LF.
    void Value(int depth, const std::string& tag, const std::string& value) {
        Line(depth, "<" + tag + ">" + value + "</" + tag + ">");
    }
    void Open(int depth, const std::string& tag) { Line(depth, "<" + tag + ">"); }
    void Close(int depth, const std::string& tag) { Line(depth, "</" + tag + ">"); }
    // Refers to the member itself, so the reference shows later appends and ends with the object.
    const std::string& Text() const { return m_Text; }

private:
    std::string m_Text;
};

// A default "PeakFinderParameter" block; the edit block of a new method holds the same
// values as the find block.
inline void DefaultPeakFinder(ExpectedText& t, int d) {
    t.Open(d, "PeakFinderParameter");
    t.Value(d + 1, "PeakFinderAlgorithm", "1");
    t.Open(d + 1, "ApexParameter");
    // Reals carry 16 significant digits with trailing zeros kept, so the number of decimals
    // depends on the value: 0.2 has 16, 4 has 15 and 80 has 14. Zero is written with 15.
    t.Value(d + 2, "PeakWidth", "0.2000000000000000");
    t.Value(d + 2, "ThreshSN", "4.000000000000000");
    t.Value(d + 2, "RelativeThresholdBasePeak", "0.000000000000000");
    t.Value(d + 2, "MaxNumberOfPeaks", "500");
    t.Value(d + 2, "AssureBaselineSubtraction", "true");
    t.Close(d + 1, "ApexParameter");
    t.Open(d + 1, "CentroidParameter");
    t.Value(d + 2, "PeakWidth", "0.2000000000000000");
    t.Value(d + 2, "ThreshSN", "4.000000000000000");
    t.Value(d + 2, "RelativeThresholdBasePeak", "0.000000000000000");
    t.Value(d + 2, "CentroidPercent", "80.00000000000000");
    t.Value(d + 2, "MaxNumberOfPeaks", "500");
    t.Value(d + 2, "AssureBaselineSubtraction", "true");
    t.Close(d + 1, "CentroidParameter");
    t.Open(d + 1, "QuilParameter");
    t.Value(d + 2, "ThreshSN", "4.000000000000000");
    t.Value(d + 2, "RelativeThresholdBasePeak", "0.000000000000000");
    t.Value(d + 2, "MaxNumberOfPeaks", "500");
    t.Value(d + 2, "GoodnessThreshold", "1.000000000000000");
    t.Value(d + 2, "RemoveFragments", "false");
    t.Value(d + 2, "FragmentWidth", "0.7500000000000000");
    // Holds just the name, since a default record has no block entries to write.
    t.Open(d + 2, "BuildingBlockParameter");
    t.Value(d + 3, "BuildingBlockName", "unknown");
    t.Close(d + 2, "BuildingBlockParameter");
    t.Close(d + 1, "QuilParameter");
    t.Open(d + 1, "SumParameter");
    t.Value(d + 2, "PeakWidth", "0.1000000000000000");
    t.Value(d + 2, "ThreshSN", "4.000000000000000");
    t.Value(d + 2, "RelativeThresholdBasePeak", "0.000000000000000");
    t.Value(d + 2, "MaxNumberOfPeaks", "500");
    t.Close(d + 1, "SumParameter");
    t.Close(d, "PeakFinderParameter");
}

// The "MethodParameter" element of a new parameter object of the kind (0 to 4), at depth d.
inline void DefaultMethodParameter(ExpectedText& t, int d, int kind) {
    t.Open(d, "MethodParameter");
    t.Open(d + 1, "DisplayParameter");
    t.Value(d + 2, "MassPrecision", "1");
    t.Close(d + 1, "DisplayParameter");
    t.Open(d + 1, "ProcessingParameter");
    t.Value(d + 2, "BaselineFlatness", "0.8000000000000000");
    t.Value(d + 2, "SmoothingWidth", "0.2000000000000000");
    t.Value(d + 2, "SmoothingAlgorithm", "0");
    t.Value(d + 2, "SmoothingCycles", "1");
    t.Value(d + 2, "ReplaceOriginalSpectrum", "true");
    t.Close(d + 1, "ProcessingParameter");
    t.Open(d + 1, "MassListLayoutParameter");
    t.Open(d + 2, "LayoutParameter");
    // Goes through Line because the column has attributes and no end tag, which Value and Open
    // cannot build.
    t.Line(d + 3, "<ColumnLayout ColumnID=\"1\" ColumnWidth=\"70\"/>");
    t.Line(d + 3, "<ColumnLayout ColumnID=\"2\" ColumnWidth=\"70\"/>");
    t.Close(d + 2, "LayoutParameter");
    t.Close(d + 1, "MassListLayoutParameter");
    t.Open(d + 1, "MassListFindParameter");
    DefaultPeakFinder(t, d + 2);
    t.Close(d + 1, "MassListFindParameter");
    t.Open(d + 1, "MassListEditParameter");
    DefaultPeakFinder(t, d + 2);
    t.Close(d + 1, "MassListEditParameter");
    t.Value(d + 1, "UseMassListEditParameters", "false");
    // Kinds 1 and 2 add one section of their own after the general part; kinds 0, 3 and 4 end with
    // the general part.
    if (kind == 1) {
        t.Open(d + 1, "MSRecalibrationParameter");
        t.Value(d + 2, "CalibrationStrategy", "1");
        t.Value(d + 2, "PreCalibrationStrategy", "2");
        // The same text as Value gives for an empty value: an empty name is written with start and
        // end tag, not as a self-closing element.
        t.Line(d + 2, "<CalibrationListName></CalibrationListName>");
        t.Value(d + 2, "QuadraticCalibration", "false");
        t.Value(d + 2, "MassTolerance", "500.0000000000000");
        t.Close(d + 1, "MSRecalibrationParameter");
    } else if (kind == 2) {
        t.Open(d + 1, "ZOLTPasteParameter");
        t.Value(d + 2, "ZOLTSmooth", "false");
        t.Value(d + 2, "ZOLTSubtractBaseline", "false");
        t.Close(d + 1, "ZOLTPasteParameter");
    }
    t.Close(d, "MethodParameter");
}

// Has no line end of its own; passing it to Line at depth 0 adds the CR LF. Being inline, it can
// be defined in a header that several sources include.
inline const char* kDeclaration = "<?xml version='1.0' encoding='ISO8859-1'?>";

} // namespace method_test

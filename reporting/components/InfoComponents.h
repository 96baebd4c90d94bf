#pragma once
// The file-information component ("File Info": one item of the current analysis's file
// information, chosen from a fixed list, printed as its label or its value) and the two
// iterators ("Spectra Iterator", "Analyses Iterator") that step the report-data server's
// current spectrum or analysis. The iterators keep no position of their own: two of the
// same kind share the server's.

#include "interfaces/ReportComponents.h"
#include "interfaces/ReportInterface.h"

#include <array>

namespace VEXA::PKREPORT {

using platform::com::BSTR;
using platform::com::ComObject;
using platform::com::HRESULT;
using platform::com::VARIANT;

// The keys the main program knows its file-information items by.
struct CFileInfoConstants {
    static constexpr const char* s_sName = "Name";
    static constexpr const char* s_sComment1 = "Comment1";
    static constexpr const char* s_sComment2 = "Comment2";
    static constexpr const char* s_sComment3 = "Comment3";
    static constexpr const char* s_sPathName = "PathName";
    static constexpr const char* s_sInstrumentName = "InstrumentName";
    static constexpr const char* s_sMethodName = "MethodName";
    static constexpr const char* s_sUserName = "UserName";
    static constexpr const char* s_sSampleName = "SampleName";
    static constexpr const char* s_sTitle = "Title";
    static constexpr const char* s_sCountOfSpectra = "CountOfSpectra";
    static constexpr const char* s_sDate = "Date";
};

inline constexpr const char* s_szFileInfoGroup = "File Info";

struct FileInfoItem {
    const char* key;
    const char* label;
};
extern const std::array<FileInfoItem, 12> Items;

class CAnalysisInfo final
    : public ComObject<plugface::ISelectionProperty, plugface::ISingleComponent> {
public:
    HRESULT SPGetNumItems(int32_t* count) override;
    HRESULT SPGetItem(int32_t index, BSTR* key, BSTR* label, BSTR* group) override;
    // Element 0 of three arrays becomes the selection; anything else clears it.
    HRESULT SPSetItems(VARIANT keys, VARIANT labels, VARIANT groups) override;
    HRESULT SPAllowMultiSelection(char* allowed) override;
    HRESULT SPGetSelectionPropertyName(BSTR* name) override;
    HRESULT SPShowNameValue(char* offered) override;
    HRESULT SPSetNameValue(char showName) override;
    // The label in name mode; else the server's text and result for the selected key.
    HRESULT SCGetText(BSTR* text) override;

private:
    bool m_showName = false;
    platform::com::Bstr m_key, m_label, m_group;
};

// ITFirst/ITNext ask the server to step; `positioned` takes the low byte of its answer
// (the server's -1 arrives as 0xFF). A failed step answers its failure with 0: the
// server may have left its answer at 1 without standing on anything.
class CIteratorComponent : public ComObject<plugface::IIterator> {
public:
    explicit CIteratorComponent(PKReportIFaceLib::EIterator kind) : m_kind(kind) {}
    HRESULT ITFirst(char* positioned) override {
        return Step(PKReportIFaceLib::eStepFirst, positioned);
    }
    HRESULT ITNext(char* positioned) override {
        return Step(PKReportIFaceLib::eStepNext, positioned);
    }

private:
    HRESULT Step(PKReportIFaceLib::EStep step, char* positioned);
    PKReportIFaceLib::EIterator m_kind;
};

class CSpectrumIterator final : public CIteratorComponent {
public:
    CSpectrumIterator() : CIteratorComponent(PKReportIFaceLib::eIteratorSpectra) {}
};

class CAnalysesIterator final : public CIteratorComponent {
public:
    CAnalysesIterator() : CIteratorComponent(PKReportIFaceLib::eIteratorAnalyses) {}
};

} // namespace VEXA::PKREPORT

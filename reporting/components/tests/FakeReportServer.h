#pragma once
// A report-data server written for the tests: it records every request it is sent (the
// graphic record's bytes, sizes, texts, iteration steps, the printer VARIANTs) and answers
// from a script of analyses with their spectra, stepping as the main program's server
// does. It is offered in the test process under PeakoraLS's class id, so the components
// create it as they would the main program's.

#include "interfaces/ReportInterface.h"
#include "platform/com/Activation.h"
#include "platform/gdi/EnhMetaFile.h"
#include "reporting/components/QVReportComponentsApp.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace report_components_test {

using namespace platform::com;
using namespace PKReportIFaceLib;

struct Script {
    // Spectra per analysis; an analysis is named "A<index>".
    std::vector<int> analyses;
    // Answers that tests change.
    HRESULT graphicResult = S_OK;
    uint32_t graphicTymed = TYMED_ENHMF;
    bool failNextStep = false; // the next Iterate answers E_FAIL and leaves the flag at 1
    // The table answered: header texts, their alignments, rows of cell texts.
    HRESULT tableResult = S_OK;
    std::vector<std::string> tableHeader;
    std::vector<uint32_t> tableAlignment;
    std::vector<std::vector<std::string>> tableRows;
    // Answers to acquisition-parameter requests (kind 0) by key. A key not listed fails,
    // though the server still hands back a text.
    std::map<std::string, std::pair<HRESULT, std::string>> parameters;

    // What arrived, in order.
    int created = 0;
    int released = 0;
    std::vector<std::array<uint8_t, 64>> graphics;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<platform::gdi::HENHMETAFILE> metafiles; // the ones handed out
    std::vector<std::string> singles;                   // "flag kind key|label|group"
    std::vector<std::vector<Variant>> initializations;
    std::vector<std::string> visits; // "A<analysis>/S<spectrum>" at every spectra step landing
    std::vector<std::array<uint8_t, 28>> tables; // the table records' bytes
    std::vector<Variant> tableColumns;           // the column selections sent with them
};

class FakeReportServer final : public ComObject<IPKReportInterface> {
public:
    explicit FakeReportServer(Script& script) : ComObject(ModuleLocking::NoLock), s_(script) {
        ++s_.created;
    }
    ~FakeReportServer() override { ++s_.released; }

    HRESULT GetGraphic(GetGraphicParameter para, int32_t w, int32_t h, STGMEDIUM* stg) override {
        if (!stg)
            return E_POINTER;
        std::array<uint8_t, 64> bytes{};
        static_assert(sizeof(GetGraphicParameter) == 64);
        std::memcpy(bytes.data(), &para, 64);
        s_.graphics.push_back(bytes);
        s_.sizes.emplace_back(w, h);
        stg->tymed = s_.graphicTymed;
        stg->hEnhMetaFile = nullptr;
        stg->pUnkForRelease = nullptr;
        platform::gdi::CMetaFileDC dc;
        const platform::gdi::CRect frame(0, 0, w, h);
        if (!dc.CreateEnhanced(nullptr, "", &frame, "test"))
            return E_FAIL;
        dc.Rectangle(0, 0, w, h);
        stg->hEnhMetaFile = dc.CloseEnhanced();
        s_.metafiles.push_back(stg->hEnhMetaFile);
        return s_.graphicResult;
    }
    HRESULT GetTable(GetTableParameter para, VARIANT columns, VARIANT* header, VARIANT* alignment,
                     VARIANT* rows) override {
        if (!header || !alignment || !rows)
            return E_POINTER;
        std::array<uint8_t, 28> bytes{};
        static_assert(sizeof(GetTableParameter) == 28);
        std::memcpy(bytes.data(), &para, 28);
        s_.tables.push_back(bytes);
        s_.tableColumns.emplace_back(columns);
        if (FAILED(s_.tableResult))
            return s_.tableResult;
        Texts(s_.tableHeader).Detach(header);
        SAFEARRAY* align = SafeArrayCreateVector(VT_UI4, 0, uint32_t(s_.tableAlignment.size()));
        for (int32_t i = 0; i < int32_t(s_.tableAlignment.size()); ++i)
            SafeArrayPutElement(align, &i, &s_.tableAlignment[size_t(i)]);
        Variant::FromArray(align).Detach(alignment);
        SAFEARRAY* all = SafeArrayCreateVector(VT_VARIANT, 0, uint32_t(s_.tableRows.size()));
        for (int32_t i = 0; i < int32_t(s_.tableRows.size()); ++i) {
            const Variant row = Texts(s_.tableRows[size_t(i)]);
            SafeArrayPutElement(all, &i, &row);
        }
        Variant::FromArray(all).Detach(rows);
        return S_OK;
    }
    HRESULT GetSingle(GetSingleParameter p, BSTR* text) override {
        if (!text)
            return E_POINTER;
        const auto& q = p.param.parameter;
        s_.singles.push_back(std::to_string(p.nFlag) + " " + std::to_string(p.eSingle) + " " +
                             (q.bstrKey ? BstrToUtf8(q.bstrKey) : "(null)") + "|" +
                             BstrToUtf8(q.bstrName) + "|" + BstrToUtf8(q.bstrGroup));
        if (p.eSingle == eSingleParameter) {
            const auto it = s_.parameters.find(BstrToUtf8(q.bstrKey));
            if (it == s_.parameters.end()) {
                *text = SysAllocStringUtf8("no such parameter");
                return E_FAIL;
            }
            *text = SysAllocStringUtf8(it->second.second);
            return it->second.first;
        }
        if (analysis_ < 0 || analysis_ >= static_cast<int>(s_.analyses.size()))
            return E_FAIL;
        *text = SysAllocStringUtf8("A" + std::to_string(analysis_));
        return S_OK;
    }
    HRESULT Iterate(IteratorParameter p, int32_t* success) override {
        *success = 1;
        if (std::exchange(s_.failNextStep, false))
            return E_FAIL;
        const int count = static_cast<int>(s_.analyses.size());
        if (p.eIterator == eIteratorAnalyses) {
            analysesRunning_ = true;
            analysis_ = p.eStep == eStepFirst ? 0 : analysis_ + 1;
            spectrum_ = -1;
            *success = analysis_ < count ? -1 : 0;
            return S_OK;
        }
        if (p.eIterator == eIteratorSpectra) {
            const int a = analysesRunning_ ? analysis_ : count - 1;
            if (a < 0 || a >= count) {
                *success = 0;
                return E_FAIL;
            }
            spectrum_ = p.eStep == eStepFirst ? 0 : spectrum_ + 1;
            *success = spectrum_ < s_.analyses[static_cast<size_t>(a)] ? -1 : 0;
            if (*success)
                s_.visits.push_back("A" + std::to_string(a) + "/S" + std::to_string(spectrum_));
            return S_OK;
        }
        return E_FAIL;
    }
    HRESULT Initialize(VARIANT app, VARIANT names, VARIANT mode) override {
        s_.initializations.push_back({Variant(app), Variant(names), Variant(mode)});
        return initialized_++ ? E_FAIL : S_OK;
    }

private:
    static Variant Texts(const std::vector<std::string>& texts) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, uint32_t(texts.size()));
        for (int32_t i = 0; i < int32_t(texts.size()); ++i) {
            Bstr text(texts[size_t(i)]);
            SafeArrayPutElement(array, &i, text.Get());
        }
        return Variant::FromArray(array);
    }

    Script& s_;
    int analysis_ = -1;
    int spectrum_ = -1;
    bool analysesRunning_ = false;
    int initialized_ = 0;
};

// Offers the fake under PeakoraLS in this process for the fixture's lifetime, and a
// registry of the test's own.
class FakeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousStore_ = SetClassStore(nullptr);
        auto factory = MakeObject<FunctionClassFactory>([this](REFIID iid, void** object) {
            return MakeObject<FakeReportServer>(script)->QueryInterface(iid, object);
        });
        ASSERT_EQ(CoRegisterClassObject(CLSID_PeakoraLS, factory->GetUnknown(),
                                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
    }
    void TearDown() override {
        VEXA::PKREPORT::theApp().ReleasePKReport();
        CoRevokeClassObject(cookie_);
        SetClassStore(previousStore_);
    }

    Script script;

private:
    suite::test::TempDir dir_;
    suite::test::ScopedEnv env_{"KORVANE_REGISTRY_DIR", dir_.path()};
    std::shared_ptr<IClassStore> previousStore_;
    uint32_t cookie_ = 0;
};

template <class T> T At(const std::array<uint8_t, 64>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

} // namespace report_components_test

#pragma once
// The method sheets: the modal property sheet that edits one processing method. The
// pages never touch the caller's parameter object: they read from and write into a
// clone, and OK or Apply copies the clone back (marked modified) only when it differs,
// so a sheet closed without a change leaves the caller's object and its method file as
// they were. Three sheets cover the method kinds: the general one with five pages, the
// MS sheet with the recalibration page fourth, the fragment-segment sheet with the
// ZOLT paste page fourth.
//
// Pages are addressed by a logical id (EMethodPageId); the page-id table gives each
// id's tab position in the sheet at hand, -1 where the sheet has no such page.
//
// Failures are VEXA::PEAKORA::CPKException, severity 3: the constructors throw
// 0xC8200083 for an empty pointer, 0xC82000A6 when no clone can be had, 0xC82000A5 /
// 0xC82000A9 when the clone has no MS / fragment-segment facet. During OK or Apply a
// page's 0xC8200082 (the page has shown its own message) is swallowed; anything else is
// reported through the catch sequence with the handler's name; the sheet stays open.

#include "analysis/QVMethodParams/PKTOFMethodParams.h"
#include "app/PKMethodEditor/EditDisplayPages.h"
#include "app/PKMethodEditor/EditLayouts.h"
#include "app/PKMethodEditor/EditMSRecalibration.h"
#include "app/PKMethodEditor/EditMassListParams.h"
#include "app/PKMethodEditor/EditProcessing.h"
#include "app/support/ui/UiHelpers.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace VEXA::PKMETHODEDITOR {

using MethodParamsPtr = boost::shared_ptr<PEAKORA::IPKTOFMethodParams>;

// Logical page ids; the start page of QVMethodEditShowSheet is one of them.
enum EMethodPageId : unsigned {
    ePageMassListFind = 0,
    ePageMassListEdit = 1,
    ePageRecalibration = 2,
    ePageLayout = 3,
    ePageDisplay = 4,
    ePageProcessing = 5,
    ePageZOLTPaste = 6,
    kPageIdCount = 20,
};

inline constexpr int32_t kNoMethodParameterSet = static_cast<int32_t>(0xC8200083);
inline constexpr int32_t kMethodParamsNotObtainable = static_cast<int32_t>(0xC82000A6);
inline constexpr int32_t kMSMethodParamsNotObtainable = static_cast<int32_t>(0xC82000A5);
inline constexpr int32_t kZOLTSegMethodParamsNotObtainable = static_cast<int32_t>(0xC82000A9);

// One entry of the page-id table: the page's tab position (-1 when the sheet has no
// such page), a sub-page position (always -1: no sheet here nests pages) and the id.
struct CPageIdx {
    int m_iPagePos = -1;
    int m_iSubPagePos = -1;
    int m_iPageId = 0;
};
using CPageIdxArray = std::vector<CPageIdx>;

class CQVMethodEditSheet : public ::CGeneralPropertySheet {
public:
    // params is the caller's object; the sheet edits a clone of it.
    CQVMethodEditSheet(const std::string& caption, const MethodParamsPtr& params,
                       platform::ui::CWnd* parent = nullptr, unsigned startPage = 0);
    ~CQVMethodEditSheet() override;

    // Adds the pages in tab order and records their positions; once, before the sheet
    // is shown.
    virtual void AddAllPages();
    // Stores every page that was opened into the clone; a refused value throws 0xC8200082
    // and stops there (the pages before it have written into the clone only).
    virtual void GetData();
    // Loads every page from the clone.
    virtual void DumpData();
    // Copies the clone into the caller's object when they differ, marked modified.
    void ApplyChanges();
    // GetData, then ApplyChanges.
    void UpdateMethod();
    // Activates the page with that logical id; an id this sheet lacks keeps the page.
    void ShowSheet(unsigned pageId);

    // The tab position of a logical id, -1 when the sheet has no such page.
    int PagePosition(unsigned pageId) const;
    const CPageIdxArray& PageTable() const { return m_PageIdx; }
    const MethodParamsPtr& GetClone() const { return m_pMethodParams; }

    void OnOK();
    void OnApplyNow();

    CQVMethodEditProcessing m_ProcessingPage;
    CQVMethodEditDisplayPage m_DisplayPage;
    CQVMethodEditLayouts m_LayoutPage;
    CQVMethodEditMassListParams m_MassListFindPage;
    CQVMethodEditMassListParams m_MassListEditPage;

protected:
    platform::ui::BOOL OnInitDialog() override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    // Adds a page under its logical id.
    void AddPageWithId(platform::ui::CPropertyPage& page, unsigned pageId);
    // Asks the clone for the facet of a kind; throws the code with file and line when
    // it has none.
    void* QueryFacet(PEAKORA::IPKTOFMethodParams::EMethodParamsType kind, int32_t code, int line);

    MethodParamsPtr m_pMethodParams; // the clone the pages edit
    MethodParamsPtr m_pSourceParams; // the caller's object
    CPageIdxArray m_PageIdx;
    unsigned m_uiStartPage;

private:
    // Runs a storing handler: a page's 0xC8200082 ends it quietly, other failures are
    // reported with the handler's name. True when the method was updated.
    bool UpdateGuarded(const char* functionName);
};

class CPKMSMethodSheet : public CQVMethodEditSheet {
public:
    CPKMSMethodSheet(const std::string& caption, const MethodParamsPtr& params,
                     platform::ui::CWnd* parent = nullptr, unsigned startPage = 0);

    void AddAllPages() override;
    void GetData() override;
    void DumpData() override;

    CQVMethodEditMSRecalibrationPage m_RecalibrationPage;

private:
    PEAKORA::IPKMSMethodParams* m_pMSParams; // the clone's facet, not owned
};

class CPKZOLTMethodSheet : public CQVMethodEditSheet {
public:
    CPKZOLTMethodSheet(const std::string& caption, const MethodParamsPtr& params,
                       platform::ui::CWnd* parent = nullptr, unsigned startPage = 0);

    void AddAllPages() override;
    void GetData() override;
    void DumpData() override;

    CPKMethodEditZOLT m_ZOLTPage;

private:
    PEAKORA::IPKZOLTSegMethodParams* m_pZOLTParams; // the clone's facet, not owned
};

} // namespace VEXA::PKMETHODEDITOR

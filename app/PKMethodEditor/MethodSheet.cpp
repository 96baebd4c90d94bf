/*
 * Runs the modal sheets that edit one processing method. The constructor clones the caller's
 * object, OnInitDialog loads the pages from the clone, and OK or Apply goes through UpdateGuarded
 * to UpdateMethod, which stores the pages into the clone and then updates the caller's object. The
 * framework's own OK or Apply handling runs only after that has succeeded. Each derived sheet
 * inserts one more page and reaches its record through a typed facet of the same clone.
 * AddAllPages has to run before the sheet is shown, because the start page is looked up in the
 * table it fills.
 */
#include "app/PKMethodEditor/MethodSheet.h"

#include "app/support/PKException.h"
#include "app/support/exception/ExceptionHandling.h"

#include <utility>

namespace ui = platform::ui;

namespace VEXA::PKMETHODEDITOR {

using PEAKORA::CPKException;
using PEAKORA::IPKTOFMethodParams;
using PEAKORA::EXCEPTION::CallGuarded;

namespace {

// The caller passes its own line, since __LINE__ here would name this helper; __FILE__ is expanded
// here and so fits callers in this source file only.
[[noreturn]] void ThrowWithPlace(int32_t code, int line) {
    throw CPKException(code, 3, __FILE__, "", "", "", line);
}

} // namespace

// ------------------------------------------------------------------ general sheet

CQVMethodEditSheet::CQVMethodEditSheet(const std::string& caption, const MethodParamsPtr& params,
                                       ui::CWnd* parent, unsigned startPage)
    : CGeneralPropertySheet(caption.c_str(), parent, 0), m_LayoutPage(28602, 28601, 28003),
      m_MassListFindPage(CQVMethodEditMassListParams::eFindMode),
      m_MassListEditPage(CQVMethodEditMassListParams::eEditMode), m_pSourceParams(params),
      m_uiStartPage(startPage) {
    // Entry n describes id n, so lookups index the table directly. Ids 7 to 19 have no page in
    // these sheets and stay at -1.
    for (unsigned id = 0; id < kPageIdCount; ++id)
        m_PageIdx.push_back(CPageIdx{-1, -1, static_cast<int>(id)});
    if (!m_pSourceParams)
        throw CPKException(kNoMethodParameterSet, 3, "", "", "", "", "");
    // The derived constructors query this clone in their initializer lists, so it must exist
    // before this constructor returns.
    m_pMethodParams = m_pSourceParams->Clone();
    if (!m_pMethodParams)
        ThrowWithPlace(kMethodParamsNotObtainable, __LINE__);
}

CQVMethodEditSheet::~CQVMethodEditSheet() = default;

// The result is untyped: each caller casts it to the interface that belongs to the kind it asked
// for, and nothing here would notice a mismatch.
void* CQVMethodEditSheet::QueryFacet(IPKTOFMethodParams::EMethodParamsType kind, int32_t code,
                                     int line) {
    void* facet = nullptr;
    if (!m_pMethodParams->QueryMethodParamsInterface(&facet, kind) || !facet)
        ThrowWithPlace(code, line);
    return facet;
}

// The position is read after AddPage, when the new page is the last one, so it is the count minus
// one. The sheet receives the page's address, so the page must live as long as the sheet.
void CQVMethodEditSheet::AddPageWithId(ui::CPropertyPage& page, unsigned pageId) {
    AddPage(&page);
    if (pageId < m_PageIdx.size())
        m_PageIdx[pageId].m_iPagePos = GetPageCount() - 1;
}

// The order of these calls sets the tabs, not the ids: Processing has id 5 but lands at position
// 2, and Layout, id 3, at position 3.
void CQVMethodEditSheet::AddAllPages() {
    AddPageWithId(m_MassListFindPage, ePageMassListFind);
    AddPageWithId(m_MassListEditPage, ePageMassListEdit);
    AddPageWithId(m_ProcessingPage, ePageProcessing);
    AddPageWithId(m_LayoutPage, ePageLayout);
    AddPageWithId(m_DisplayPage, ePageDisplay);
}

void CQVMethodEditSheet::DumpData() {
    IPKTOFMethodParams& p = *m_pMethodParams;
    m_MassListFindPage.SetParams(p.GetMassListFindParams(), true);
    m_MassListEditPage.SetParams(p.GetMassListEditParams(), p.UseSpecificEditParameters());
    m_LayoutPage = p.GetMassListLayoutParams();
    m_DisplayPage = p.GetDisplayParams();
    m_ProcessingPage = p.GetProcParams();
}

void CQVMethodEditSheet::GetData() {
    IPKTOFMethodParams& p = *m_pMethodParams;
    // SaveData needs a variable for the flag; what the find page leaves in this one is not used.
    bool findFlag = true;
    // Stored before the comparison below, which sets the clone's new find record against the
    // caller's. A retry after a later page refused its value therefore still sees the change.
    m_MassListFindPage.SaveData(p.GetMassListFindParams(), findFlag);
    // Starts from the clone's flag, so it counts as changed only if SaveData alters it.
    bool useSpecific = p.UseSpecificEditParameters();
    m_MassListEditPage.SaveData(p.GetMassListEditParams(), useSpecific);
    // The default-edit record is derived from the find record. It is derived afresh only
    // when what it derives from changed: a method read from a file keeps the record its
    // object was made with, and deriving it then would mark an unchanged method modified
    // and replace the edit record in its file.
    if (useSpecific != p.UseSpecificEditParameters() ||
        !(p.GetMassListFindParams() == std::as_const(*m_pSourceParams).GetMassListFindParams()))
        p.SetUseSpecificEditParameters(useSpecific);
    m_LayoutPage.SaveData(p.GetMassListLayoutParams());
    m_DisplayPage.SaveData(p.GetDisplayParams());
    m_ProcessingPage.SaveData(p.GetProcParams());
}

void CQVMethodEditSheet::ApplyChanges() {
    if (m_pSourceParams->IsEqual(m_pMethodParams))
        return;
    m_pMethodParams->SetModified();
    // While the use-specific flag is clear the edit page shows nothing to edit, and Copy
    // would put the derived default-edit record where the caller keeps the stored edit
    // record: the caller's method file would lose it. That record stays as it was.
    const bool keepStoredEdit = !m_pMethodParams->UseSpecificEditParameters();
    // A copy by value, taken before Copy overwrites the record it comes from; a reference would
    // show the clone's record afterwards.
    const PKMETHODPARAMS::CQVMethodMassList storedEdit = m_pSourceParams->GetMassListEditParams();
    m_pSourceParams->Copy(m_pMethodParams);
    if (keepStoredEdit)
        m_pSourceParams->GetMassListEditParams() = storedEdit;
}

void CQVMethodEditSheet::UpdateMethod() {
    // The sheet holds no values of its own to exchange: the pages store theirs.
    GetData();
    // Not reached when a page refuses its value, because GetData throws first and the caller's
    // object stays as it was.
    ApplyChanges();
}

// The bounds check also takes in a negative start page: -1 arrives here as a huge unsigned number
// and gives -1.
int CQVMethodEditSheet::PagePosition(unsigned pageId) const {
    return pageId < m_PageIdx.size() ? m_PageIdx[pageId].m_iPagePos : -1;
}

void CQVMethodEditSheet::ShowSheet(unsigned pageId) {
    const int position = PagePosition(pageId);
    if (position != -1)
        SetActivePage(position);
}

ui::BOOL CQVMethodEditSheet::OnInitDialog() {
    // Every page holds the method's values before its window is made.
    DumpData();
    const ui::BOOL result = CGeneralPropertySheet::OnInitDialog();
    // Start id 2 opens tab 3 in the MS sheet; in the general sheet it has no position, and page 0,
    // selected in the constructor, stays.
    ShowSheet(m_uiStartPage);
    return result;
}

ui::BOOL CQVMethodEditSheet::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    // BN_CLICKED is 0, so a plain command with only IDOK in wParam is taken as a click too.
    if (ui::HIWORD(wParam) == ui::BN_CLICKED) {
        const ui::UINT id = ui::LOWORD(wParam);
        if (id == static_cast<ui::UINT>(ui::IDOK)) {
            OnOK();
            return ui::TRUE;
        }
        if (id == ui::ID_APPLY_NOW) {
            OnApplyNow();
            return ui::TRUE;
        }
    }
    return CGeneralPropertySheet::OnCommand(wParam, lParam);
}

// The flag is set only after UpdateMethod returns, so both a quietly refused value and a failure
// reported by CallGuarded give false.
bool CQVMethodEditSheet::UpdateGuarded(const char* functionName) {
    bool updated = false;
    CallGuarded(functionName, [&] {
        try {
            UpdateMethod();
            updated = true;
        } catch (const CPKException& e) {
            // The page has shown the framework's validation message (or its own).
            if (e.GetMessageId() != kDataExchangeFailed)
                throw;
        }
    });
    return updated;
}

void CQVMethodEditSheet::OnOK() {
    // The base handler is named explicitly: a virtual call would come back through the override
    // above to OnOK without end.
    if (UpdateGuarded("CQVMethodEditSheet::OnOK"))
        CGeneralPropertySheet::OnCommand(ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED), 0);
}

void CQVMethodEditSheet::OnApplyNow() {
    if (UpdateGuarded("CQVMethodEditSheet::OnApplyNow"))
        CGeneralPropertySheet::OnCommand(ui::MAKEWPARAM(ui::ID_APPLY_NOW, ui::BN_CLICKED), 0);
}

// ------------------------------------------------------------------ MS sheet

CPKMSMethodSheet::CPKMSMethodSheet(const std::string& caption, const MethodParamsPtr& params,
                                   ui::CWnd* parent, unsigned startPage)
    : CQVMethodEditSheet(caption, params, parent, startPage),
      m_pMSParams(static_cast<PEAKORA::IPKMSMethodParams*>(
          QueryFacet(IPKTOFMethodParams::eMS, kMSMethodParamsNotObtainable, __LINE__))) {}

// Lists all the pages instead of extending the base list, because Recalibration belongs at
// position 3, ahead of Layout and Display.
void CPKMSMethodSheet::AddAllPages() {
    AddPageWithId(m_MassListFindPage, ePageMassListFind);
    AddPageWithId(m_MassListEditPage, ePageMassListEdit);
    AddPageWithId(m_ProcessingPage, ePageProcessing);
    AddPageWithId(m_RecalibrationPage, ePageRecalibration);
    AddPageWithId(m_LayoutPage, ePageLayout);
    AddPageWithId(m_DisplayPage, ePageDisplay);
}

void CPKMSMethodSheet::DumpData() {
    CQVMethodEditSheet::DumpData();
    m_RecalibrationPage = m_pMSParams->GetMSRecalibrationParams();
}

// The base part runs first, so a value refused there leaves the recalibration record unwritten.
void CPKMSMethodSheet::GetData() {
    CQVMethodEditSheet::GetData();
    m_RecalibrationPage.SaveData(m_pMSParams->GetMSRecalibrationParams());
}

// ------------------------------------------------------------------ fragment-segment sheet

CPKZOLTMethodSheet::CPKZOLTMethodSheet(const std::string& caption, const MethodParamsPtr& params,
                                       ui::CWnd* parent, unsigned startPage)
    : CQVMethodEditSheet(caption, params, parent, startPage),
      m_pZOLTParams(static_cast<PEAKORA::IPKZOLTSegMethodParams*>(QueryFacet(
          IPKTOFMethodParams::eZOLTSegment, kZOLTSegMethodParamsNotObtainable, __LINE__))) {}

// The paste page takes position 3, which moves Layout to 4 and Display to 5.
void CPKZOLTMethodSheet::AddAllPages() {
    AddPageWithId(m_MassListFindPage, ePageMassListFind);
    AddPageWithId(m_MassListEditPage, ePageMassListEdit);
    AddPageWithId(m_ProcessingPage, ePageProcessing);
    AddPageWithId(m_ZOLTPage, ePageZOLTPaste);
    AddPageWithId(m_LayoutPage, ePageLayout);
    AddPageWithId(m_DisplayPage, ePageDisplay);
}

void CPKZOLTMethodSheet::DumpData() {
    CQVMethodEditSheet::DumpData();
    m_ZOLTPage.SetParams(m_pZOLTParams->GetZOLTPasteParams());
}

void CPKZOLTMethodSheet::GetData() {
    CQVMethodEditSheet::GetData();
    m_ZOLTPage.SaveData(m_pZOLTParams->GetZOLTPasteParams());
}

} // namespace VEXA::PKMETHODEDITOR

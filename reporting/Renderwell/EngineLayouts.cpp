/*
 * Reads layout files into models, binds their server-backed components to live objects and shares
 * each open document among callers asking for the same file. LoadLayout first looks for a living
 * document, and otherwise reads the file, binds it, checks the application and only then lists it.
 * The list holds weak references, so a document lives as long as some caller keeps its pointer.
 */
#include "reporting/Renderwell/EngineLayouts.h"

#include "platform/crt/Format.h"
#include "platform/framework/Exception.h"
#include "reporting/Renderwell/ReportException.h"
#include "reporting/ReportSupport/LayoutComponents.h"

namespace VEXA::RENDERWELL {

using namespace platform::diagram;
using namespace platform::com;
using VEXA::REPORT::CDLLComponent;

namespace {

// Set to 0 when a model is made and again after a layout has been read, whatever the reading left
// there.
constexpr int32_t kModelValue360 = 360;

// Visits every server-backed component, descending into groups.
template <class F> void ForEachServerComponent(const CODComponent& list, F&& f) {
    for (const auto& child : list.Children()) {
        if (child->IsGroup()) {
            ForEachServerComponent(*child, f);
        } else if (child->IsKindOf(RUNTIME_CLASS(CDLLComponent))) {
            f(static_cast<CDLLComponent&>(*child));
        }
    }
}

// Works by index because failed components are removed from the list during the walk. A group
// stays even when everything in it has been removed.
bool BindList(CODComponent& list, const CComponentManager& manager,
              const std::function<void(const std::string&)>& log) {
    bool all = true;
    for (size_t i = 0; i < list.GetChildCount();) {
        CODComponent* child = list.GetChild(i);
        if (child->IsGroup()) {
            // The recursive call stands on the left of &&, so a group is bound even when an
            // earlier component has already made the result false.
            all = BindList(*child, manager, log) && all;
            ++i;
            continue;
        }
        if (!child->IsKindOf(RUNTIME_CLASS(CDLLComponent))) {
            ++i;
            continue;
        }
        auto* component = static_cast<CDLLComponent*>(child);
        std::string progId;
        bool bound = false;
        if (component->GetString(ODProp::ProgID, progId)) {
            IUnknown* object = nullptr;
            if (manager.CreateComponentObject(progId, object)) {
                // Attach takes over the reference handed out by the manager without adding one,
                // and it is released at the end of this block, bound or not.
                ComPtr<IUnknown> held = ComPtr<IUnknown>::Attach(object);
                bound = component->Bind(held.Get());
            }
            // Text 130 serves both failures, no object made and object refused.
            if (!bound)
                log(platform::crt::Format(RenderwellStrings().Load(130), progId));
        } else {
            log(platform::crt::Format(RenderwellStrings().Load(134),
                                      child->GetRuntimeClass()->m_lpszClassName));
        }
        // With A, B and C where B fails at index 1, C moves to index 1 and is the next one tried.
        // The loop reads the count again each time, so it still ends correctly.
        if (bound) {
            ++i;
        } else {
            // The same position is looked at again, so the next component is not skipped.
            list.RemoveChild(i);
            all = false;
        }
    }
    return all;
}

} // namespace

CRenderwellModel::CRenderwellModel() {
    SetInt(kModelValue360, 0);
}

bool CRenderwellModel::BindComponents(const CComponentManager& manager,
                                      const std::function<void(const std::string&)>& log) {
    const bool all = BindList(*this, manager, log);
    // Removing components must not make a freshly opened layout look edited.
    SetModified(false);
    return all;
}

bool CRenderwellModel::IsLayoutOfApplication(const CComponentManager& manager,
                                             const std::string& application) const {
    // A layout without server-backed components passes for any application. After the first
    // mismatch the walk goes on, but the manager is not asked again.
    bool passes = true;
    ForEachServerComponent(*this, [&](CDLLComponent& c) {
        passes = passes && manager.IsComponentOfDLL(c.GetProgId(), application);
    });
    return passes;
}

COpenLayouts::Result COpenLayouts::LoadLayout(const std::string& file,
                                              const std::string& application) {
    std::shared_ptr<CRenderwellDoc> doc;
    // An entry whose document has died gives null here, so the file is read again and the entry
    // overwritten below. The key is the path exactly as passed in, so two spellings of one path
    // are two entries.
    if (auto it = m_open.find(file); it != m_open.end())
        doc = it->second.lock();
    if (doc) {
        // An open file is not read again; one opened for another application stays its.
        if (doc->m_applicationName != application)
            return {E_FAIL, nullptr, RenderwellStrings().Load(136)};
        return {doc->m_loadProblem ? S_FALSE : S_OK, doc,
                doc->m_loadProblem ? RenderwellStrings().Load(135) : ""};
    }
    doc = std::make_shared<CRenderwellDoc>();
    doc->m_path = file;
    try {
        // The inner try covers only the reading of the file, whose framework exceptions go to the
        // message box policy. Whatever else is thrown, by the binding for instance, reaches the
        // outer handler and is returned as text without a box.
        try {
            LoadLayoutFile(file, doc->m_model, doc->m_grid);
        } catch (platform::framework::CException* e) {
            // The framework shows a failed open in its box, which the policy routes.
            char buffer[513] = {};
            // The text is copied before Delete, which ends the exception object. The buffer has
            // one byte more than the length passed, and it starts zeroed.
            e->GetErrorMessage(buffer, 512);
            e->Delete();
            m_routeBox(buffer);
            return {E_FAIL, nullptr, buffer};
        }
        doc->m_loadProblem = !doc->m_model.BindComponents(m_manager, m_log);
        doc->m_model.SetInt(kModelValue360, 0);
        doc->m_model.SetModified(false); // a setting of the engine's, not a change of the layout
        // Asked after the binding, so components dropped there no longer count. A refused document
        // was never listed and goes away on return.
        if (!doc->m_model.IsLayoutOfApplication(m_manager, application))
            return {E_FAIL, nullptr, RenderwellStrings().Load(136)};
    } catch (...) {
        return {E_FAIL, nullptr, CurrentExceptionText()};
    }
    doc->m_applicationName = application;
    m_open[file] = doc;
    if (doc->m_loadProblem)
        return {S_FALSE, doc, RenderwellStrings().Load(135)};
    return {S_OK, doc, ""};
}

void COpenLayouts::Close(const std::shared_ptr<CRenderwellDoc>& document) {
    // Only the entry goes. Callers still holding the document keep it, but the next LoadLayout of
    // that path reads the file afresh.
    if (document)
        m_open.erase(document->m_path);
}

size_t COpenLayouts::Count() const {
    size_t n = 0;
    for (const auto& [path, doc] : m_open)
        n += !doc.expired();
    return n;
}

} // namespace VEXA::RENDERWELL

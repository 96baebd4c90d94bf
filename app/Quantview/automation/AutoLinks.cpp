#include "app/Quantview/automation/AutoLinks.h"

#include "app/support/exception/ExceptionHandling.h"

namespace VEXA::PEAKORA {

namespace {
std::function<void()>& UpdateRoot() {
    static std::function<void()> root;
    return root;
}
bool g_bPassRunning = false;
bool g_bPassPending = false;
} // namespace

void SetAutomationUpdateRoot(std::function<void()> update) {
    UpdateRoot() = std::move(update);
}

void RunAutomationUpdatePass() {
    if (g_bPassRunning) {
        g_bPassPending = true;
        return;
    }
    g_bPassRunning = true;
    struct Done {
        ~Done() { g_bPassRunning = false; }
    } done;
    // A bounded number of follow-up passes: a tree that changes the document on every
    // pass must not keep the program in here.
    constexpr int kMostPasses = 8;
    for (int pass = 0; pass < kMostPasses; ++pass) {
        g_bPassPending = false;
        // Copied: the root may clear itself while it updates.
        const std::function<void()> root = UpdateRoot();
        if (!root)
            break;
        // The document's change is done; a failure of the tree is reported, not thrown
        // into the document's work.
        EXCEPTION::CallGuarded("CSIAnalyses::Update", root);
        if (!g_bPassPending)
            break;
    }
    g_bPassPending = false;
}

} // namespace VEXA::PEAKORA

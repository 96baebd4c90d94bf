#pragma once
// The default-method choice (106) for the four spectrum kinds and the ten test
// parameters (114).

#include "platform/ui/Dialog.h"

#include <array>
#include <string>

namespace VEXA::PEAKORA {

class CDlgSelectDefaultMethod : public platform::ui::CDialog {
public:
    enum { IDD = 106, IDC_MS = 2110, IDC_ZOLTSEG = 2279, IDC_ZOLT = 2280, IDC_VREK = 2281 };
    explicit CDlgSelectDefaultMethod(platform::ui::CWnd* parent = nullptr);

    // The current default methods, as read when the dialog opened (MS, ZOLT segment,
    // ZOLT, Vrek).
    std::array<std::string, 4> m_strCurrent;

protected:
    platform::ui::BOOL OnInitDialog() override;
    // Each kind gets the method listed in the default-method folder; a kind whose folder
    // holds no method keeps its setting.
    void OnOK() override;

private:
    void GetDefaultMethods();
};

class CDlgTestParameter : public platform::ui::CDialog {
public:
    enum { IDD = 114 };
    explicit CDlgTestParameter(platform::ui::CWnd* parent = nullptr);
    std::array<double, 10> m_dParameter{};

protected:
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
};

} // namespace VEXA::PEAKORA

#pragma once
// The colour a domain spectrum is drawn in: CColorObject holds one colour item of the
// process's colour manager (none at first); the domain spectra derive from it and answer
// the colour interface IColorObject with its members.

#include "analysis/AnalysisCore/ColorManager.h"

namespace VEXA::PEAKORA {

class IColorObject : public IObject {
public:
    virtual COLORREF GetColor() const = 0;
    virtual void SetColor(COLORREF color) = 0;
    virtual std::string GetColorText() const = 0;
    virtual uint32_t GetColorIndex() const = 0;
    virtual const CPELTPtr<IColorItem>& GetColorItem() const = 0;
    virtual void SetColorItem(const CPELTPtr<IColorItem>& item) = 0;
    virtual void ResetColorItem() = 0;
};

class CColorObject {
public:
    CColorObject() = default;
    // A copy shares the same item (one more use of its colour).
    CColorObject(const CColorObject&) = default;
    CColorObject& operator=(const CColorObject&) = default;
    virtual ~CColorObject() = default;

    // The item's colour; 0 without item.
    virtual COLORREF GetColor() const;
    // Holds the manager's predefined colour nearest to the value.
    virtual void SetColor(COLORREF color);
    // The item's colour name; empty without item.
    virtual std::string GetColorText() const;
    // The item's index; 0 without item.
    virtual uint32_t GetColorIndex() const;
    virtual const CPELTPtr<IColorItem>& GetColorItem() const { return m_colorItem; }
    virtual void SetColorItem(const CPELTPtr<IColorItem>& item) { m_colorItem = item; }
    // Gives the colour back: the item is released and its use ends.
    virtual void ResetColorItem() { m_colorItem = nullptr; }

private:
    CPELTPtr<IColorItem> m_colorItem;
};

} // namespace VEXA::PEAKORA

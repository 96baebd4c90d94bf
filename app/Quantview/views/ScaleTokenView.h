#pragma once
// What the list and overlay views share about their display ranges: every range lives in
// one scale token, whose changes the zoom history records, and undo and redo give a
// recorded token back to the view (validated against the data, then applied).

#include "app/Quantview/views/BaseView.h"
#include "app/Quantview/views/ScaleToken.h"
#include "platform/ui/OleControl.h"

namespace VEXA::PEAKORA {

template <class Token>
class CScaleTokenView : public CBaseView, public platform::ui::CControlEventMap {
public:
    void SetAutoScaleStateX(bool on) override {
        m_token.SetAutoScaleStateX(on);
        CBaseView::SetAutoScaleStateX(on);
    }
    void SetAutoScaleStateY(bool on) override {
        m_token.SetAutoScaleStateY(on);
        CBaseView::SetAutoScaleStateY(on);
    }
    bool UndoZoomingPossible() const override { return m_zoomStack.UndoPossible() && HasData(); }
    bool RedoZoomingPossible() const override { return m_zoomStack.RedoPossible() && HasData(); }
    void UndoZooming() override { Restore(m_zoomStack.Undo()); }
    void RedoZooming() override { Restore(m_zoomStack.Redo()); }

    // Fills the token's ranges from the data where auto-scaling asks for it.
    virtual void ValidateScaleToken(bool scaleX, bool scaleY, Token& token) = 0;
    // Hands the token's ranges to the scales and data windows and repaints.
    virtual void SetScaleToken(const Token& token) = 0;

    const Token& GetScaleToken() const { return m_token; }
    CZoomStack<Token>& GetZoomStack() { return m_zoomStack; }

protected:
    // Records the current token first when the history is empty.
    void RecordStart(bool record) {
        if (record && m_zoomStack.IsEmpty())
            m_zoomStack.Add(m_token);
    }
    void Record(bool record) {
        if (record)
            m_zoomStack.Add(m_token);
    }

    Token m_token;
    CZoomStack<Token> m_zoomStack;

private:
    void Restore(Token* token) {
        if (!token)
            return;
        ValidateScaleToken(token->GetAutoScaleStateX(), token->GetAutoScaleStateY(), *token);
        SetScaleToken(*token);
    }
};

} // namespace VEXA::PEAKORA

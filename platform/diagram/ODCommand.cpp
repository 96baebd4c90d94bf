/*
 * Runs, reverses and records edits to diagram components and keeps them in order on the model's
 * undo list. Property and text commands collect the old values while they execute, so Unexecute
 * has something to give back only after Execute has run. Geometry and tree edits go another way:
 * ODChange takes a snapshot, the caller makes the edit, and Finish takes a second snapshot; the
 * resulting command switches between the two. CODUndoList keeps the commands in one vector, with
 * m_done as the border between done and taken-back ones.
 */
#include "platform/diagram/ODCommand.h"

#include "platform/diagram/ODModel.h"

#include <algorithm>

namespace platform::diagram {

void CODMacroCommand::Execute() {
    for (auto& c : m_commands)
        c->Execute();
}

void CODMacroCommand::Unexecute() {
    // Later commands may build on the result of earlier ones, so the last is taken back first.
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it)
        (*it)->Unexecute();
}

CODPropertyCommand::CODPropertyCommand(CODRef<CODProperty> property,
                                       std::vector<CODRef<CODComponent>> targets, uint32_t id)
    : CODCommand(id), m_property(std::move(property)), m_targets(std::move(targets)) {}

void CODPropertyCommand::Execute() {
    // Recorded afresh at each run, so a redo notes what the targets carry at that time. Without a
    // property the entries stay null and Unexecute changes nothing.
    m_old.assign(m_targets.size(), nullptr);
    if (!m_property)
        return;
    for (size_t i = 0; i < m_targets.size(); ++i) {
        CODProperty* old = m_targets[i]->GetProperty(m_property->GetId());
        if (!old)
            continue; // only carriers change
        // Must be held before SetProperty, which drops the component's own reference to the old
        // object.
        m_old[i] = CODRef<CODProperty>(old);
        m_targets[i]->SetProperty(m_property);
    }
}

void CODPropertyCommand::Unexecute() {
    // SetProperty replaces in place, so the property list keeps its order.
    for (size_t i = 0; i < m_targets.size() && i < m_old.size(); ++i)
        if (m_old[i])
            m_targets[i]->SetProperty(m_old[i]);
}

CODTextCommand::CODTextCommand(std::vector<CODRef<CODTextComponent>> targets, std::string text,
                               uint32_t id)
    : CODCommand(id), m_targets(std::move(targets)), m_text(std::move(text)) {}

void CODTextCommand::Execute() {
    m_old.clear();
    for (const auto& t : m_targets) {
        m_old.push_back(t->text);
        t->text = m_text;
        // The text is a plain member without a setter, so the model has to be told here.
        if (CODModel* model = t->GetModel())
            model->SetModified(true);
    }
}

void CODTextCommand::Unexecute() {
    // Before the first Execute m_old is empty, and the loop does nothing.
    for (size_t i = 0; i < m_targets.size() && i < m_old.size(); ++i) {
        m_targets[i]->text = m_old[i];
        if (CODModel* model = m_targets[i]->GetModel())
            model->SetModified(true);
    }
}

CODAddPropertyCommand::CODAddPropertyCommand(CODRef<CODProperty> property,
                                             std::vector<CODRef<CODComponent>> targets, uint32_t id)
    : CODCommand(id), m_property(std::move(property)), m_targets(std::move(targets)) {}

void CODAddPropertyCommand::Execute() {
    m_added.clear();
    if (!m_property)
        return;
    for (const auto& target : m_targets) {
        if (target->GetProperty(m_property->GetId()))
            continue;
        target->SetProperty(m_property);
        // Only targets that really received the property are noted, so undoing does not take away
        // one that a component had before.
        m_added.push_back(target);
    }
}

void CODAddPropertyCommand::Unexecute() {
    // A property that was added is the last of its list, so removing it leaves the list
    // as it was before.
    for (const auto& target : m_added)
        target->RemoveProperty(m_property->GetId());
    m_added.clear();
}

namespace {

// Visits a component, then everything below it, calling f on the parent first. Labels and ports of
// a symbol are kept outside its child list and need their own loops.
template <class F> void ForSubtree(CODComponent* c, F&& f) {
    f(c);
    for (const auto& child : c->Children())
        ForSubtree(child.get(), f);
    if (auto* symbol = dynamic_cast<CODSymbolComponent*>(c)) {
        for (const auto& label : symbol->labels)
            ForSubtree(label.get(), f);
        for (const auto& port : symbol->ports)
            ForSubtree(port.get(), f);
        // The centre port may also be in the port list; it is visited here only when it is not, so
        // that it is not recorded twice.
        if (symbol->centerPort && std::find(symbol->ports.begin(), symbol->ports.end(),
                                            symbol->centerPort) == symbol->ports.end())
            ForSubtree(symbol->centerPort.get(), f);
    }
}

} // namespace

void CODSnapshot::AddShape(CODComponent* component) {
    ODShapeState s;
    s.component = CODRef<CODComponent>(component);
    s.bounds = component->GetBounds();
    s.transform = component->GetTransform();
    // Both the transform object and its numbers are kept: an edit may replace the object or change
    // the matrix inside it, and Restore has to reverse either.
    if (s.transform)
        s.matrix = s.transform->m;
    if (auto* p = dynamic_cast<CODPointComponent*>(component))
        s.points = p->points;
    m_shapes.push_back(std::move(s));
}

void CODSnapshot::AddShapes(const std::vector<CODComponent*>& components) {
    // A component listed together with its own ancestor is recorded twice. Both records hold the
    // same values, so restoring them one after the other does no harm.
    for (CODComponent* c : components)
        if (c)
            ForSubtree(c, [&](CODComponent* one) { AddShape(one); });
}

void CODSnapshot::AddParents(const std::vector<CODComponent*>& parents) {
    for (CODComponent* p : parents) {
        if (!p || std::any_of(m_parents.begin(), m_parents.end(),
                              [&](const Children& c) { return c.parent == p; }))
            continue;
        // Copying the list also holds a reference to each child, so a child that the edit deletes
        // survives for the undo.
        Children c{p, nullptr, p->Children()};
        if (!p->IsKindOf(RUNTIME_CLASS(CODModel)))
            c.keep = CODRef<CODComponent>(p);
        m_parents.push_back(std::move(c));
    }
}

void CODSnapshot::Restore() const {
    // Detach everything first: a child recorded under another parent than it has now
    // would otherwise be taken from a list that is yet to be restored.
    for (const Children& c : m_parents)
        while (c.parent->GetChildCount())
            c.parent->RemoveChild(c.parent->GetChildCount() - 1);
    for (const Children& c : m_parents)
        for (const auto& child : c.children)
            c.parent->AppendChild(child);
    for (const ODShapeState& s : m_shapes) {
        CODComponent& c = *s.component;
        // Written into the shared object itself, so other holders of this transform see the old
        // numbers too.
        if (s.transform)
            s.transform->m = s.matrix;
        if (c.GetTransform() != s.transform)
            c.SetTransform(s.transform);
        if (auto* p = dynamic_cast<CODPointComponent*>(&c))
            p->points = s.points;
        // Comes last and goes through the setter, which also marks the model as modified; the
        // matrix and points above are written directly.
        c.SetBounds(s.bounds);
    }
}

ODChange::ODChange(std::vector<CODComponent*> shapes, std::vector<CODComponent*> parents)
    : m_shapes(std::move(shapes)), m_parents(std::move(parents)) {
    // The constructor has to run before the edit, since this is the only record of the old state.
    m_before.AddParents(m_parents);
    m_before.AddShapes(m_shapes);
}

CODRef<CODCommand> ODChange::Finish(uint32_t id, const std::vector<CODComponent*>& moreShapes) {
    // Uses the same parents as the first record, so a parent that the edit gives new children must
    // be named in the constructor. New shapes can still come in through moreShapes.
    CODSnapshot after;
    after.AddParents(m_parents);
    after.AddShapes(m_shapes);
    after.AddShapes(moreShapes);
    // The first record is moved into the command, so Finish can be called only once.
    return CODRef<CODCommand>(new CODChangeCommand(std::move(m_before), std::move(after), id));
}

void CODUndoList::Execute(CODRef<CODCommand> command) {
    if (!command)
        return;
    command->Execute();
    Add(std::move(command));
}

void CODUndoList::Add(CODRef<CODCommand> command) {
    if (!command)
        return;
    // Drops the taken-back commands. With five commands and m_done at 3, two are cut off, the new
    // one becomes the fourth and m_done is 4.
    m_commands.resize(m_done);
    m_commands.push_back(std::move(command));
    m_done = m_commands.size();
    Changed();
}

bool CODUndoList::Undo() {
    if (!CanUndo())
        return false;
    // m_done is lowered first, because it points one past the last done command. Listeners are
    // told only after both the model and the count have changed.
    m_commands[--m_done]->Unexecute();
    Changed();
    return true;
}

bool CODUndoList::Redo() {
    if (!CanRedo())
        return false;
    // m_done is the index of the next command to redo, and is raised after being used.
    m_commands[m_done++]->Execute();
    Changed();
    return true;
}

void CODUndoList::Clear() {
    m_commands.clear();
    m_done = 0;
    Changed();
}

CODUndoList& CODModel::GetUndoList() {
    // The list is made at first use, so a model that is not edited carries none.
    if (!m_undo)
        m_undo = std::make_shared<CODUndoList>();
    return *m_undo;
}

} // namespace platform::diagram

#pragma once
// The diagram kit's commands: every change that the canvas makes to a model is a command
// kept in the model's undo list, so that it can be taken back and done again.
//
// Two kinds carry the changes:
// - CODPropertyCommand sets one property object on a set of components; only those that
//   already carry a property with that identifier change (the kit's property change), and
//   they all share the one object, as the kit's property cache hands it out.
// - CODChangeCommand is a before-and-after record of the geometry of some components
//   (bounds, transform, points, through their whole subtrees) and of the child lists of
//   some parents. Moving, sizing, vertex editing, aligning, grouping, z-order, insertion
//   and deletion are all such records; taking one back restores the very objects and
//   values it recorded, so a model that is undone to its start writes the same file.
// CODMacroCommand runs a list of commands as one step.
//
// No window code: the engine links this with the model.

#include "platform/diagram/ODComponent.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace platform::diagram {

class CODModel;

class CODCommand : public CODRefObject {
public:
    // The kit command that made it (the command identifier), 0 when none.
    explicit CODCommand(uint32_t id = 0) : m_id(id) {}
    uint32_t GetId() const { return m_id; }
    virtual void Execute() = 0;
    virtual void Unexecute() = 0;

private:
    uint32_t m_id;
};

class CODMacroCommand : public CODCommand {
public:
    using CODCommand::CODCommand;
    void Add(CODRef<CODCommand> command) {
        if (command)
            m_commands.push_back(std::move(command));
    }
    bool IsEmpty() const { return m_commands.empty(); }
    const std::vector<CODRef<CODCommand>>& Commands() const { return m_commands; }
    void Execute() override;
    void Unexecute() override; // in reverse order

private:
    std::vector<CODRef<CODCommand>> m_commands;
};

class CODPropertyCommand : public CODCommand {
public:
    CODPropertyCommand(CODRef<CODProperty> property, std::vector<CODRef<CODComponent>> targets,
                       uint32_t id = 0);
    const CODRef<CODProperty>& GetProperty() const { return m_property; }
    void Execute() override;
    void Unexecute() override;

private:
    CODRef<CODProperty> m_property;
    std::vector<CODRef<CODComponent>> m_targets;
    std::vector<CODRef<CODProperty>> m_old; // per target; null where it did not carry one
};

// Adds a property object to the targets that do not carry one with its identifier (the
// others keep theirs); taking it back removes it again. A property a newer layout has
// from its creation is given to a component of an older layout this way, inside the
// change that sets it, so the addition is undone with it.
class CODAddPropertyCommand : public CODCommand {
public:
    CODAddPropertyCommand(CODRef<CODProperty> property, std::vector<CODRef<CODComponent>> targets,
                          uint32_t id = 0);
    void Execute() override;
    void Unexecute() override;

private:
    CODRef<CODProperty> m_property;
    std::vector<CODRef<CODComponent>> m_targets;
    std::vector<CODRef<CODComponent>> m_added;
};

// Gives text components their words; taking it back gives each its own words again.
class CODTextCommand : public CODCommand {
public:
    CODTextCommand(std::vector<CODRef<CODTextComponent>> targets, std::string text,
                   uint32_t id = 0);
    void Execute() override;
    void Unexecute() override;

private:
    std::vector<CODRef<CODTextComponent>> m_targets;
    std::string m_text;
    std::vector<std::string> m_old;
};

// What a component's shape is made of, for one component (its subtree is recorded too).
struct ODShapeState {
    CODRef<CODComponent> component;
    ODRect bounds;
    CODRef<CODTransform> transform;
    std::array<float, 6> matrix{};
    std::vector<ODPoint> points;
};

// A record of geometry and child lists at one moment.
class CODSnapshot {
public:
    // Records the shapes of the components and of everything below them (children, and the
    // labels and ports of symbols).
    void AddShapes(const std::vector<CODComponent*>& components);
    // Records the child lists of the parents (each parent once).
    void AddParents(const std::vector<CODComponent*>& parents);
    // Sets the recorded child lists back first (every child detached, then re-attached in
    // its recorded place), then the recorded shapes.
    void Restore() const;
    bool IsEmpty() const { return m_shapes.empty() && m_parents.empty(); }
    const std::vector<ODShapeState>& Shapes() const { return m_shapes; }

private:
    void AddShape(CODComponent* component);
    std::vector<ODShapeState> m_shapes;
    struct Children {
        // A model is held by a plain pointer: it owns the undo list that holds this
        // record, and it is not always made on the heap.
        CODComponent* parent = nullptr;
        CODRef<CODComponent> keep; // the parent, unless it is a model
        std::vector<CODRef<CODComponent>> children;
    };
    std::vector<Children> m_parents;
};

class CODChangeCommand : public CODCommand {
public:
    CODChangeCommand(CODSnapshot before, CODSnapshot after, uint32_t id = 0)
        : CODCommand(id), m_before(std::move(before)), m_after(std::move(after)) {}
    void Execute() override { m_after.Restore(); }
    void Unexecute() override { m_before.Restore(); }

private:
    CODSnapshot m_before, m_after;
};

// Records a change as it is made: the constructor takes the "before" of the named shapes
// and parents; Finish takes their "after" (with any parents or shapes that the change
// added) and gives the command, already done.
class ODChange {
public:
    ODChange(std::vector<CODComponent*> shapes, std::vector<CODComponent*> parents);
    CODRef<CODCommand> Finish(uint32_t id, const std::vector<CODComponent*>& moreShapes = {});

private:
    std::vector<CODComponent*> m_shapes, m_parents;
    CODSnapshot m_before;
};

// The model's list of commands: done commands to take back, and taken-back ones to do
// again until a new command comes.
class CODUndoList {
public:
    // Runs the command and keeps it (the redo side is dropped).
    void Execute(CODRef<CODCommand> command);
    // Keeps a command whose change is already made.
    void Add(CODRef<CODCommand> command);
    bool CanUndo() const { return m_done > 0; }
    bool CanRedo() const { return m_done < m_commands.size(); }
    bool Undo();
    bool Redo();
    void Clear();
    size_t UndoCount() const { return m_done; }
    size_t RedoCount() const { return m_commands.size() - m_done; }
    // Called after every change the list makes or takes back.
    std::function<void()> onChange;

private:
    void Changed() const {
        if (onChange)
            onChange();
    }
    std::vector<CODRef<CODCommand>> m_commands;
    size_t m_done = 0;
};

} // namespace platform::diagram

// The model's commands: a property command changes only carriers and shares its object,
// a macro takes its parts back in reverse, change records restore the very objects and
// values they recorded, and the undo list drops the redo side when a new command comes.
#include "platform/diagram/ODCommand.h"
#include "platform/diagram/ODModel.h"

#include "tests/support/DiagramSamples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::diagram;
using namespace suite::test;

// Runs two property commands as one macro over three shapes, one of them without a fill. Pointers
// are compared as well as bytes, because equal bytes alone would not show that undo put back the
// same property objects.
TEST(ModelCommands, PropertyCommandChangesCarriersOnlyAndTakesBackTheirObjects) {
    CODModel model;
    auto carrier = FilledRect({0, 0, 10, 10}, ODRgb(1, 2, 3));
    auto other = FilledRect({20, 0, 30, 10}, ODRgb(4, 5, 6));
    auto bare = BoxShape<CODRectComponent>({40, 0, 50, 10});
    for (auto& c : {carrier, other, bare})
        model.AppendChild(c);
    CODProperty* oldCarrier = carrier->GetProperty(ODProp::Fill);
    CODProperty* oldOther = other->GetProperty(ODProp::Fill);
    const std::vector<uint8_t> before = LayoutBytes(model);

    auto fill = MakeOD<CODFillProperties>();
    fill->color = ODRgb(200, 0, 0);
    auto macro = MakeOD<CODMacroCommand>();
    macro->Add(CODRef<CODCommand>(new CODPropertyCommand(fill, {carrier, other, bare})));
    // A second command on the same carriers, taken back first.
    macro->Add(CODRef<CODCommand>(
        new CODPropertyCommand(MakeOD<CODStringProperty>(ODProp::Name, "late"), {carrier})));
    // The name command changes only shapes that already have a name, so one is set first. It is
    // set directly on the shape, outside the undo list, and Undo therefore returns to "early" and
    // not to a nameless shape.
    carrier->SetName("early");
    const std::vector<uint8_t> named = LayoutBytes(model);
    model.GetUndoList().Execute(macro);

    EXPECT_EQ(carrier->GetProperty(ODProp::Fill), fill.get());
    EXPECT_EQ(other->GetProperty(ODProp::Fill), fill.get()); // one object for both
    EXPECT_EQ(bare->GetProperty(ODProp::Fill), nullptr);     // not a carrier: unchanged
    EXPECT_EQ(carrier->GetName(), "late");
    // Replaced in place: the property lists keep their order.
    EXPECT_EQ(carrier->Properties().front().get(), fill.get());

    ASSERT_TRUE(model.GetUndoList().Undo());
    EXPECT_EQ(carrier->GetProperty(ODProp::Fill), oldCarrier);
    EXPECT_EQ(other->GetProperty(ODProp::Fill), oldOther);
    EXPECT_EQ(carrier->GetName(), "early");
    EXPECT_EQ(LayoutBytes(model), named);
    // With the name set by hand removed, the layout must equal the first snapshot, so the macro
    // left nothing else behind.
    carrier->RemoveProperty(ODProp::Name);
    EXPECT_EQ(LayoutBytes(model), before);
}

TEST(ModelCommands, ChangeRecordsRestoreTransformsPointsAndChildLists) {
    CODModel model;
    auto shape = BoxShape<CODRectComponent>({0, 0, 100, 50});
    shape->SetTransform(MakeOD<CODTransform>(1.f, 0.f, 0.f, 1.f, 10.f, 20.f));
    auto plain = Line({0, 0}, {100, 100});
    model.AppendChild(shape);
    model.AppendChild(plain);
    // A plain pointer that holds no reference. Once the shape drops its transform below, the
    // change record has to keep the object alive for this address to come back on undo.
    CODTransform* transform = shape->GetTransform().get();

    // Must be built before the edits, since it records the old state. The first list names the
    // components to record, the second the parents whose child lists will change.
    ODChange change({shape.get(), plain.get()}, {&model});
    // The value is changed inside the object and then the object is detached, so undo has to
    // restore both the number 10 and the link to the transform.
    transform->m[4] = 99.f;
    shape->SetTransform(nullptr);
    plain->points[1] = {7, 7};
    // Taking the shape out and appending it again moves it from index 0 to index 1, behind the
    // line.
    model.RemoveChild(size_t{0});
    model.AppendChild(shape);
    auto command = change.Finish(1);
    // The edits are already made, so the finished command is added to the list and not executed.
    model.GetUndoList().Add(command);

    ASSERT_TRUE(model.GetUndoList().Undo());
    EXPECT_EQ(shape->GetTransform().get(), transform);
    EXPECT_EQ(transform->m[4], 10.f);
    EXPECT_EQ(plain->points[1], (ODPoint{100, 100}));
    EXPECT_EQ(model.GetChild(0), shape.get());
    // Lookup by identifier must work again too, not just the position in the child list.
    EXPECT_EQ(model.FindComponent(shape->GetComponentId()), shape.get());
    ASSERT_TRUE(model.GetUndoList().Redo());
    EXPECT_EQ(shape->GetTransform().get(), nullptr);
    EXPECT_EQ(model.GetChild(1), shape.get());
    EXPECT_EQ(plain->points[1], (ODPoint{7, 7}));
}

TEST(ModelCommands, UndoListDropsTheRedoSideAndTellsOfChanges) {
    CODModel model;
    auto rect = BoxShape<CODRectComponent>({0, 0, 10, 10});
    model.AppendChild(rect);
    int changes = 0;
    model.GetUndoList().onChange = [&] { ++changes; };
    auto name = [&](const std::string& n) {
        model.GetUndoList().Execute(CODRef<CODCommand>(
            new CODPropertyCommand(MakeOD<CODStringProperty>(ODProp::TypeName, n), {rect})));
    };
    // Gives the shape a type name to begin with; without one the property commands would find no
    // carrier and change nothing.
    rect->SetType("a");
    name("b");
    name("c");
    EXPECT_TRUE(model.GetUndoList().Undo());
    EXPECT_EQ(rect->GetType(), "b");
    name("d"); // the taken-back "c" cannot come again
    EXPECT_FALSE(model.GetUndoList().Redo());
    // "b" and "d" remain; "c" was dropped when "d" was executed.
    EXPECT_EQ(model.GetUndoList().UndoCount(), 2u);
    EXPECT_TRUE(model.GetUndoList().Undo());
    EXPECT_TRUE(model.GetUndoList().Undo());
    EXPECT_EQ(rect->GetType(), "a");
    EXPECT_FALSE(model.GetUndoList().Undo());
    // Three commands and three successful undos make 6. The refused Redo and the last Undo, which
    // found nothing to take back, are not counted.
    EXPECT_EQ(changes, 6);
    // Clearing the model empties its list.
    model.Clear();
    EXPECT_FALSE(model.GetUndoList().CanRedo());
}

// The counterpart of the property command: here the shapes that already have the property are the
// ones left alone. Their value true differs from the added false, so an overwrite would show.
TEST(ModelCommands, AddPropertyCommandGivesThePropertyOnlyToThoseWithoutAndTakesItAway) {
    CODModel model;
    auto with = BoxShape<CODRectComponent>({0, 0, 10, 10});
    auto without = BoxShape<CODRectComponent>({20, 0, 30, 10});
    with->SetBool(ODProp::StretchToPage, true);
    for (auto& c : {with, without})
        model.AppendChild(c);
    // Appending the shapes marked the model as modified, so the flag is cleared to show that the
    // command sets it by itself.
    model.SetModified(false);
    CODProperty* kept = with->GetProperty(ODProp::StretchToPage);
    const std::vector<uint8_t> before = LayoutBytes(model);
    auto added = MakeOD<CODBoolProperty>(ODProp::StretchToPage, false);
    model.GetUndoList().Execute(
        CODRef<CODCommand>(new CODAddPropertyCommand(added, {with, without})));
    EXPECT_EQ(with->GetProperty(ODProp::StretchToPage), kept);
    EXPECT_EQ(without->GetProperty(ODProp::StretchToPage), added.get());
    EXPECT_TRUE(model.IsModified());
    ASSERT_TRUE(model.GetUndoList().Undo());
    EXPECT_EQ(without->GetProperty(ODProp::StretchToPage), nullptr);
    EXPECT_EQ(with->GetProperty(ODProp::StretchToPage), kept);
    EXPECT_EQ(LayoutBytes(model), before);
    // Redo must hand out the same property object again, not an equal copy.
    ASSERT_TRUE(model.GetUndoList().Redo());
    EXPECT_EQ(without->GetProperty(ODProp::StretchToPage), added.get());
}

#include "undo_history.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct UndoFixture : ::testing::Test {
    std::unique_ptr<TModelData> model = std::make_unique<TModelData>();
    TSelection selection;
    TUndoHistory history;

    void SetUp() override { SetProgramStartDefaults(*model); }

    DragElement Drag(double x)
    {
        DragElement d;
        d.Position = {x, 0, 0};
        d.ReferenceArea = x / 10;
        return d;
    }
    void Record(UndoRecord r)
    {
        history.Add(std::move(r));
        history.ClearFirstUndo();
    }
};

TEST_F(UndoFixture, MoveIsTakenBackAndEmptiesTheHistory)
{
    model->Wheels[0].Position = {1, 2, 3};
    model->WheelCount = 1;
    Record(MakeMoveRecord(ekWheel, 0, model->Wheels[0].Position));
    model->Wheels[0].Position = {4, 5, 6};
    history.UndoLast(*model, selection);
    EXPECT_EQ(model->Wheels[0].Position, (Vector3d{1, 2, 3}));
    EXPECT_TRUE(history.Empty());
}

TEST_F(UndoFixture, HookMoveAndDelete)
{
    model->Hook = {true, {0.1, 0, 0.05}};
    Record(MakeMoveRecord(ekHook, 0, model->Hook.Position));
    model->Hook.Position = {0.3, 0, 0};
    Record(MakeDeleteRecord(*model, ekHook, 0));
    model->Hook.Present = false;
    history.UndoLast(*model, selection);
    EXPECT_TRUE(model->Hook.Present);
    EXPECT_EQ(model->Hook.Position, (Vector3d{0.3, 0, 0}));
    history.UndoLast(*model, selection);
    EXPECT_EQ(model->Hook.Position, (Vector3d{0.1, 0, 0.05}));
}

TEST_F(UndoFixture, DeleteInTheMiddleRestoresTheOrder)
{
    for (int i = 0; i < 3; ++i)
        model->DragElements[i] = Drag(i + 1);
    model->DragCount = 3;
    Record(MakeDeleteRecord(*model, ekDragElement, 1));
    model->DragElements[1] = model->DragElements[2];
    model->DragCount = 2;
    history.UndoLast(*model, selection);
    ASSERT_EQ(model->DragCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model->DragElements[i].Position.x, i + 1) << i;
}

TEST_F(UndoFixture, InsertWithItsDialogEditIsOneStep)
{
    // The insert command appends, its dialog records an edit, and the insert
    // replaces that edit record with its own.
    model->Wings[0].Span = 1.5;
    model->WingCount = 1;
    Record(MakeEditRecord(*model, ekWing, 0));
    history.DropLast();
    Record(MakeInsertRecord(ekWing));
    selection = {ekWing, 0};
    history.UndoLast(*model, selection);
    EXPECT_EQ(model->WingCount, 0);
    EXPECT_EQ(selection.Kind, 0);
    EXPECT_TRUE(history.Empty());
}

TEST_F(UndoFixture, EditTwiceUndoesInOrder)
{
    model->Wheels[0].Damping = 1;
    model->WheelCount = 1;
    Record(MakeEditRecord(*model, ekWheel, 0));
    model->Wheels[0].Damping = 2;
    Record(MakeEditRecord(*model, ekWheel, 0));
    model->Wheels[0].Damping = 3;
    history.UndoLast(*model, selection);
    EXPECT_EQ(model->Wheels[0].Damping, 2);
    history.UndoLast(*model, selection);
    EXPECT_EQ(model->Wheels[0].Damping, 1);
}

TEST_F(UndoFixture, FiftyOneChangesKeepTheNewestFifty)
{
    model->PointCount = 1;
    for (int i = 0; i < 51; ++i) {
        Record(MakeMoveRecord(ekCollisionPoint, 0, Vector3d{double(i), 0, 0}));
        model->CollisionPoints[0].Position = {double(i + 1), 0, 0};
    }
    EXPECT_EQ(history.Count(), MaxUndo);
    for (int i = 0; i < 50; ++i)
        history.UndoLast(*model, selection);
    EXPECT_TRUE(history.Empty());
    // the oldest change (0 -> 1) stays
    EXPECT_EQ(model->CollisionPoints[0].Position.x, 1);
}

TEST_F(UndoFixture, RecordsThatNoLongerFitChangeNothing)
{
    struct Case {
        const char* name;
        UndoRecord record;
        std::int32_t dragCount;
    };
    DragElement d = Drag(7);
    const Case cases[] = {
        {"insert taken back on an empty list", MakeInsertRecord(ekDragElement), 0},
        {"move of a slot behind the count", UndoRecord(UndoMove, ekDragElement, 3, Vector3d{9, 9, 9}), 2},
        {"edit of a negative index", UndoRecord(UndoEdit, ekDragElement, -1, d), 2},
        {"delete into a full list", UndoRecord(UndoDelete, ekDragElement, 0, d), MaxDragElements},
        {"delete beyond the end", UndoRecord(UndoDelete, ekDragElement, 5, d), 2},
        {"payload of another kind", UndoRecord(UndoEdit, ekDragElement, 0, Vector3d{1, 1, 1}), 2},
        {"unknown kind", UndoRecord(UndoEdit, 9, 0, d), 2},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < MaxDragElements; ++i)
            model->DragElements[i] = Drag(i);
        model->DragCount = c.dragCount;
        history.Clear();
        history.Add(c.record);
        history.UndoLast(*model, selection);
        EXPECT_EQ(model->DragCount, c.dragCount) << c.name;
        for (int i = 0; i < MaxDragElements; ++i)
            EXPECT_EQ(model->DragElements[i].Position.x, i) << c.name << " slot " << i;
        EXPECT_TRUE(history.Empty()) << c.name;
    }
}

TEST_F(UndoFixture, EmptyHistoryDoesNothing)
{
    model->MotorCount = 1;
    history.UndoLast(*model, selection);
    EXPECT_EQ(model->MotorCount, 1);
}

TEST(UndoRecordSize, PayloadIsSizedForItsRecord)
{
    TModelData* m = new TModelData;
    m->WingCount = 1;
    EXPECT_EQ(MakeMoveRecord(ekWing, 0, {}).PayloadSize(), sizeof(Vector3d));
    EXPECT_EQ(MakeEditRecord(*m, ekWing, 0).PayloadSize(), sizeof(Wing));
    EXPECT_EQ(MakeInsertRecord(ekWing).PayloadSize(), 0u);
    delete m;
}

}  // namespace

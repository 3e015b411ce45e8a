#include "diff/model_diff.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<TModelData> Model()
{
    auto m = std::make_unique<TModelData>();
    m->WingCount = 1;
    m->Wings[0].AutoElements = true;
    m->Wings[0].ElementCount = 4;
    m->MotorCount = 1;
    m->Motors[0].MotorType = mtElectro;
    m->Info = {"first", "second", "third"};
    return m;
}

// What a save would not write cannot make two parameter sets differ: an
// automatic wing's strips, the values of the other motor type, the place of
// a hook the model does not have.
TEST(ModelDiff, ValuesTheFileDoesNotHoldAreLeftOut)
{
    auto a = Model(), b = Model();
    b->Wings[0].Elements[0].Chord = 0.3;
    b->Motors[0].Displacement = 6.5;
    b->Hook.Position = {1, 2, 3};
    b->Wings[0].ChordDirection = {0, 1, 0};
    EXPECT_TRUE(DiffModels(*a, *b).Equal());

    b->Motors[0].MotorType = mtCombustion;
    const TModelDiff d = DiffModels(*a, *b);
    ASSERT_GE(d.Records.size(), 2u);
    EXPECT_EQ(DifferenceText(d.Records[0]), "Motor 1, motor type: electro \u2192 combustion");
    EXPECT_EQ(DifferenceText(d.Records[1]), "Motor 1, displacement: - \u2192 6.5 cm^3");
}

TEST(ModelDiff, InfoLinesAreComparedAsText)
{
    auto a = Model(), b = Model();
    b->Info = {"first", "inserted", "third", "fourth"};
    const std::vector<TInfoChange> expected = {{false, "second"}, {true, "inserted"}, {true, "fourth"}};
    EXPECT_EQ(DiffModels(*a, *b).Info, expected);
}

}  // namespace

// Parameter sets for the flight analysis's speed goals: a typical glider of
// 300 strips and the full capacity of 50 wings of 80 strips.
#pragma once

#include "model_data.h"

#include <memory>

// A glider: wing halves of two panels of 60 strips each, tail halves of 20, a fin of 20;
// the elevator on channel 2, the centre of gravity ahead of the neutral point.
std::unique_ptr<TModelData> TypicalGlider();

// 25 mirrored pairs of half wings of 80 strips, staggered in x and z, the
// last two with an elevator on channel 1: the list of wings at capacity.
std::unique_ptr<TModelData> FullCapacityWings();

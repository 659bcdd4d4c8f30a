#pragma once

#include <memory>
#include <span>
#include <string>

#include "records/student.h"

// The class at a glance, as UTF-8 text lines for an 80-column terminal:
// head counts, the class average, the best and worst averages with names, a
// bar chart of the averages by band and the mean of each grade slot. Every
// student's average is the rounded one the program prints.
std::string classStats(std::span<const std::unique_ptr<Student>> students);

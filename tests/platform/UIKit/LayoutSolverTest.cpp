// The staged simplex on its own: priorities, inequalities, stays and
// conflicts, as tables of small systems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIKit/Layout/LayoutSolver.h"

namespace {

using platform::layout::LinearConstraint;
using platform::layout::Relation;

// One row of the table. A variable is named by its position in `current`, and a constraint reads
// as its {variable, coefficient} terms summed, then the relation, the constant and the priority.
// So {{1, 1}, {0, -1}}, Equal, 5 means v1 - v0 == 5.
struct SolverCase {
    std::string name;
    // Starting values, which also act as the weakest wish: a variable that no constraint moves
    // ends where it started.
    std::vector<double> current;
    std::vector<LinearConstraint> constraints;
    std::vector<double> expected;
    // Ids follow the order in which constraints are added, from 0, so they match positions in
    // `constraints`. Only required constraints appear here; a weaker one that is not met, such as
    // the 999 against a required 320, is not listed.
    std::vector<int> broken;  // ids given up
};

// Constraints at this priority must hold or be reported as broken; anything lower may be missed
// silently.
constexpr double kRequired = 1000;

// In the least-error case, 7 misses the single wish for 5 by 2, while 5 would miss two wishes for
// 7 by 4 in total, so the answer is 7 and not an average. In the compression case a keeps its 100
// at priority 750, which leaves b 150 - 100 = 50 although it wants 120 at 749. In the chain case
// the first three constraints fix v2 at 20, so the required 50 is given up.
std::vector<SolverCase> solverCases() {
    return {
        {"required chain",
         {0, 0, 0},
         {{{{0, 1}}, Relation::Equal, 10, kRequired},
          {{{1, 1}, {0, -1}}, Relation::Equal, 5, kRequired},
          {{{2, 1}, {1, -2}}, Relation::Equal, 0, kRequired}},
         {10, 15, 30},
         {}},
        {"999 yields to required",
         {0},
         {{{{0, 1}}, Relation::Equal, 320, kRequired}, {{{0, 1}}, Relation::Equal, 500, 999}},
         {320},
         {}},
        {"higher level wins over any number of lower ones",
         {0},
         {{{{0, 1}}, Relation::Equal, 7, 250},
          {{{0, 1}}, Relation::Equal, 7, 250},
          {{{0, 1}}, Relation::Equal, 7, 250},
          {{{0, 1}}, Relation::Equal, 5, 251}},
         {5},
         {}},
        {"same level: least total error",
         {0},
         {{{{0, 1}}, Relation::Equal, 7, 500},
          {{{0, 1}}, Relation::Equal, 7, 500},
          {{{0, 1}}, Relation::Equal, 5, 500}},
         {7},
         {}},
        {"inequality holds without pulling",
         {50},
         {{{{0, 1}}, Relation::GreaterOrEqual, 20, kRequired},
          {{{0, 1}}, Relation::LessOrEqual, 80, kRequired}},
         {50},
         {}},
        {"inequality clamps the stay",
         {90},
         {{{{0, 1}}, Relation::LessOrEqual, 80, kRequired}},
         {80},
         {}},
        {"compression beats hugging when space is short",
         {0, 0},
         // a + b == 150; a hugs/compresses at 100, b at 120
         {{{{0, 1}, {1, 1}}, Relation::Equal, 150, kRequired},
          {{{0, 1}}, Relation::GreaterOrEqual, 100, 750},
          {{{1, 1}}, Relation::GreaterOrEqual, 120, 749},
          {{{0, 1}}, Relation::LessOrEqual, 100, 250},
          {{{1, 1}}, Relation::LessOrEqual, 120, 250}},
         {100, 50},
         {}},
        {"variables nothing decides keep their values",
         {3, 4, 9},
         {{{{1, 1}}, Relation::Equal, 6, kRequired}},
         {3, 6, 9},
         {}},
        {"conflict: the later one gives way",
         {0, 0},
         {{{{0, 1}}, Relation::Equal, 10, kRequired},
          {{{1, 1}}, Relation::Equal, 5, kRequired},
          {{{0, 1}}, Relation::Equal, 20, kRequired}},
         {10, 5},
         {2}},
        {"conflict through a chain",
         {0, 0, 0},
         {{{{0, 1}}, Relation::Equal, 0, kRequired},
          {{{1, 1}, {0, -1}}, Relation::Equal, 10, kRequired},
          {{{2, 1}, {1, -1}}, Relation::Equal, 10, kRequired},
          {{{2, 1}}, Relation::Equal, 50, kRequired},
          {{{2, 1}}, Relation::Equal, 60, 999}},
         {0, 10, 20},
         {3}},
        {"two conflicts, each broken",
         {0, 0},
         {{{{0, 1}}, Relation::Equal, 1, kRequired},
          {{{0, 1}}, Relation::Equal, 2, kRequired},
          {{{1, 1}}, Relation::Equal, 3, kRequired},
          {{{1, 1}}, Relation::GreaterOrEqual, 4, kRequired}},
         {1, 3},
         {1, 3}},
    };
}

class LayoutSolverTable : public ::testing::TestWithParam<SolverCase> {};

TEST_P(LayoutSolverTable, SolvesLexicographically) {
    const SolverCase& c = GetParam();
    // Twice: the same input always gives the same answer.
    for (int run = 0; run < 2; ++run) {
        // A new solver per run keeps state from the first solve out of the second.
        auto solver = platform::layout::makeLayoutSolver();
        for (double v : c.current) solver->addVariable(v);
        // The constraints must be added in table order, because the expected `broken` ids depend
        // on it.
        for (const auto& k : c.constraints) solver->addConstraint(k);
        const auto result = solver->solve();
        // This stops the test before the loop below could index past a shorter result.
        ASSERT_EQ(result.values.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(result.values[i], c.expected[i], 1e-6) << "variable " << i;
        std::vector<int> broken;
        for (const auto& b : result.broken) {
            broken.push_back(b.id);
            EXPECT_EQ(b.conflict.back(), b.id) << "the one given up belongs to its conflict";
        }
        // The vectors are compared in order, so broken constraints must also be reported in the
        // sequence the table lists.
        EXPECT_EQ(broken, c.broken);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutSolverTable, ::testing::ValuesIn(solverCases()),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs unique names. "999 yields to required" becomes
                             // "999_yields_to_required"; two names differing only in punctuation
                             // would collide.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// No value is both at least 10 and at most 5, so the later bound is given up and variable 0 rises
// from 0 to 10. The constraint on variable 1 is required too, but it must stay out of the conflict
// list and still hold at 7.
TEST(LayoutSolver, ConflictListsOnlyTheConstraintsInvolved) {
    auto solver = platform::layout::makeLayoutSolver();
    solver->addVariable(0);
    solver->addVariable(0);
    const int unrelated = solver->addConstraint({{{1, 1}}, Relation::Equal, 7, kRequired});
    const int a = solver->addConstraint({{{0, 1}}, Relation::GreaterOrEqual, 10, kRequired});
    const int b = solver->addConstraint({{{0, 1}}, Relation::LessOrEqual, 5, kRequired});
    const auto result = solver->solve();
    ASSERT_EQ(result.broken.size(), 1u);
    EXPECT_EQ(result.broken[0].id, b);
    EXPECT_EQ(result.broken[0].conflict, (std::vector<int>{a, b}));
    EXPECT_NE(unrelated, a);
    EXPECT_NEAR(result.values[0], 10, 1e-6);
    EXPECT_NEAR(result.values[1], 7, 1e-6);
}

// The same solver is solved twice. While the required 40 is present it overrides the wish for 60
// at priority 500; once it is removed, the second solve must move the variable to 60 and not keep
// the earlier answer.
TEST(LayoutSolver, RemovedConstraintNoLongerApplies) {
    auto solver = platform::layout::makeLayoutSolver();
    solver->addVariable(1);
    const int pinned = solver->addConstraint({{{0, 1}}, Relation::Equal, 40, kRequired});
    solver->addConstraint({{{0, 1}}, Relation::Equal, 60, 500});
    EXPECT_NEAR(solver->solve().values[0], 40, 1e-6);
    solver->removeConstraint(pinned);
    EXPECT_NEAR(solver->solve().values[0], 60, 1e-6);
}

}  // namespace

#pragma once
// The linear solver behind auto layout. Callers describe variables (each
// with the value it has now) and linear constraints with priorities, then
// ask for a solution. Kept behind this small interface so that a different
// solver (an incremental one, should screens ever need live editing) can
// replace the staged simplex without touching the view code.
#include <memory>
#include <utility>
#include <vector>

namespace platform::layout {

enum class Relation { LessOrEqual = -1, Equal = 0, GreaterOrEqual = 1 };

// The priority at and above which a constraint must hold.
inline constexpr double kRequiredPriority = 1000;

// sum(coefficient * variable) <relation> rhs, at `priority`.
struct LinearConstraint {
    std::vector<std::pair<int, double>> terms;
    Relation relation = Relation::Equal;
    double rhs = 0;
    double priority = kRequiredPriority;
};

struct SolveResult {
    // One value per variable, in the order they were added.
    std::vector<double> values;
    // Required constraints that could not hold together with the others, in
    // the order they were given up; each with the conflicting set it broke
    // (itself included, ids ascending).
    struct Broken {
        int id = -1;
        std::vector<int> conflict;
    };
    std::vector<Broken> broken;
};

class LayoutSolver {
  public:
    virtual ~LayoutSolver() = default;
    // A new variable whose value is `current` until a constraint moves it;
    // returns its index.
    virtual int addVariable(double current) = 0;
    // Returns the constraint's id; ids ascend in the order of addition, which
    // is the order that decides which required constraint gives way.
    virtual int addConstraint(LinearConstraint constraint) = 0;
    virtual void removeConstraint(int id) = 0;
    // Required constraints hold exactly; each lower priority level, highest
    // first, is then satisfied as closely as the levels above allow (least
    // total violation); a variable nothing decides keeps its current value.
    // When the required constraints contradict each other, the most recently
    // added one of a conflicting set is left out, and so on until the rest
    // hold; the result says which.
    virtual SolveResult solve() = 0;
};

// The staged dense simplex (StagedSimplexSolver.cpp).
std::unique_ptr<LayoutSolver> makeLayoutSolver();

}  // namespace platform::layout

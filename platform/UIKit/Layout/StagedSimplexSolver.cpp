// The staged dense simplex behind auto layout.
//
// Every variable is measured from its current value (x = current + d), with
// d free in sign. Each constraint is one row; a constraint below the
// required level gets error columns that measure its violation, an
// inequality a slack. Each variable also gets a stay row, d = 0, at a level
// below every priority: it keeps what the constraints leave open at its
// current value, which makes an under-determined layout deterministic.
//
// The free variables are first eliminated (Gaussian elimination with
// partial pivoting) through the equalities, then the stay rows, so every
// one ends up basic: the rows they are basic in are set aside and only
// give their values at the end.
//
// What is left is an ordinary simplex over non-negative columns: phase 1
// (artificial columns, Bland's rule) finds the required constraints
// feasible or not; then each priority level, highest first, minimises its
// total error. After a level's optimum every non-basic column with a
// positive reduced cost is barred from entering again, which keeps the
// later levels on that level's optimal face without adding rows.
//
// Systems are a few hundred rows of mostly two to four terms, so the
// matrix is stored densely but each pivot only touches the rows with a
// non-zero in the pivot column and the columns non-zero in the pivot row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "UIKit/Layout/LayoutSolver.h"

namespace platform::layout {
namespace {

constexpr double kZero = 1e-9;       // coefficients below this are zero
constexpr double kTolerance = 1e-6;  // violations below this are none
constexpr double kStayPriority = 0;  // below every constraint's

enum class Kind : uint8_t { Free, Slack, Error, Artificial };

// A dense row-major matrix with a right-hand side per row.
class Matrix {
  public:
    Matrix(int rows, int cols) : rows_(rows), cols_(cols), a_(size_t(rows) * cols, 0.0), b_(rows) {}
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    double* row(int r) { return &a_[size_t(r) * cols_]; }
    const double* row(int r) const { return &a_[size_t(r) * cols_]; }
    double& at(int r, int c) { return a_[size_t(r) * cols_ + c]; }
    double at(int r, int c) const { return a_[size_t(r) * cols_ + c]; }
    double& rhs(int r) { return b_[r]; }
    double rhs(int r) const { return b_[r]; }

    void negateRow(int r) {
        double* p = row(r);
        for (int c = 0; c < cols_; ++c) p[c] = -p[c];
        b_[r] = -b_[r];
    }

    // Makes column c a unit column with its 1 in row r.
    void pivot(int r, int c) {
        double* pr = row(r);
        const double inv = 1.0 / pr[c];
        nz_.clear();
        for (int k = 0; k < cols_; ++k) {
            if (pr[k] == 0) continue;
            pr[k] *= inv;
            nz_.push_back(k);
        }
        pr[c] = 1;
        b_[r] *= inv;
        for (int i = 0; i < rows_; ++i) {
            if (i == r) continue;
            double* pi = row(i);
            const double f = pi[c];
            if (f == 0) continue;
            for (int k : nz_) {
                double v = pi[k] - f * pr[k];
                // Cancellation leaves dust that would only spread fill-in.
                pi[k] = std::abs(v) < 1e-12 ? 0 : v;
            }
            pi[c] = 0;
            b_[i] -= f * b_[r];
        }
    }

  private:
    int rows_;
    int cols_;
    std::vector<double> a_;
    std::vector<double> b_;
    std::vector<int> nz_;
};

// One solve over a fixed set of constraints.
class Stage {
  public:
    Stage(const std::vector<double>& current, const std::vector<const LinearConstraint*>& rows)
        : n_(int(current.size())), current_(current), rows_(rows) {}

    // Required rows only: do they hold together?
    bool feasible() {
        build();
        eliminateFree();
        return phaseOne();
    }

    // The full lexicographic solve; false when the required rows conflict.
    bool optimise(std::vector<double>& values) {
        stays_.resize(n_);
        for (int j = 0; j < n_; ++j) {
            stays_[j] = {{{j, 1}}, Relation::Equal, current_[j], kStayPriority};
            rows_.push_back(&stays_[j]);
        }
        build();
        eliminateFree();
        if (!phaseOne()) return false;
        std::set<double, std::greater<>> levels;
        for (int c = 0; c < cols_; ++c)
            if (kind_[c] == Kind::Error) levels.insert(level_[c]);
        for (double p : levels) {
            std::vector<double> cost(tableau_->cols(), 0.0);
            for (int c = 0; c < cols_; ++c)
                if (kind_[c] == Kind::Error && level_[c] == p) cost[c] = 1;
            minimise(cost);
            barNonOptimal();
        }
        readValues(values);
        return true;
    }

  private:
    void addColumn(int row, double coefficient, Kind kind, double level) {
        colRow_.push_back(row);
        colCoef_.push_back(coefficient);
        kind_.push_back(kind);
        level_.push_back(level);
    }

    // Columns: the free variables, then each row's own slack and error
    // columns.
    void build() {
        const int m = int(rows_.size());
        for (int j = 0; j < n_; ++j) addColumn(-1, 0, Kind::Free, 0);
        for (int r = 0; r < m; ++r) {
            const LinearConstraint& c = *rows_[r];
            const bool required = c.priority >= kRequiredPriority;
            const double p = c.priority;
            switch (c.relation) {
                case Relation::Equal:
                    if (!required) {
                        addColumn(r, -1, Kind::Error, p);  // over
                        addColumn(r, 1, Kind::Error, p);   // under
                    }
                    break;
                case Relation::GreaterOrEqual:
                    addColumn(r, -1, Kind::Slack, 0);
                    if (!required) addColumn(r, 1, Kind::Error, p);
                    break;
                case Relation::LessOrEqual:
                    addColumn(r, 1, Kind::Slack, 0);
                    if (!required) addColumn(r, -1, Kind::Error, p);
                    break;
            }
        }
        cols_ = int(kind_.size());
        structure_ = std::make_unique<Matrix>(m, cols_);
        Matrix& a = *structure_;
        for (int r = 0; r < m; ++r) {
            const LinearConstraint& c = *rows_[r];
            double rhs = c.rhs;
            for (const auto& [var, coef] : c.terms) {
                a.at(r, var) += coef;
                rhs -= coef * current_[var];
            }
            a.rhs(r) = rhs;
        }
        for (int k = n_; k < cols_; ++k) a.at(colRow_[k], k) = colCoef_[k];
    }

    // Pivots every free variable it can into a row: required equalities
    // first (they would otherwise need artificial columns), repeated until
    // no row left over has a free entry.
    void eliminateFree() {
        Matrix& a = *structure_;
        const int m = a.rows();
        rowFree_.assign(m, -1);
        std::vector<bool> freeBasic(n_, false);
        std::vector<int> order(m);
        for (int r = 0; r < m; ++r) order[r] = r;
        auto rank = [&](int r) {
            const LinearConstraint& c = *rows_[r];
            if (c.relation != Relation::Equal) return 3;
            if (c.priority >= kRequiredPriority) return 0;
            return c.priority > kStayPriority ? 1 : 2;
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return rank(x) < rank(y); });
        for (bool progress = true; progress;) {
            progress = false;
            for (int r : order) {
                if (rowFree_[r] >= 0) continue;
                int best = -1;
                double bestAbs = kZero;
                const double* pr = a.row(r);
                for (int j = 0; j < n_; ++j) {
                    if (freeBasic[j] || std::abs(pr[j]) <= bestAbs) continue;
                    best = j;
                    bestAbs = std::abs(pr[j]);
                }
                if (best < 0) continue;
                a.pivot(r, best);
                rowFree_[r] = best;
                freeBasic[best] = true;
                progress = true;
            }
        }
    }

    // Builds the simplex tableau from the rows no free variable is basic in
    // and finds a feasible basis; false when the required rows conflict.
    bool phaseOne() {
        const Matrix& a = *structure_;
        std::vector<int> rows;
        for (int r = 0; r < a.rows(); ++r)
            if (rowFree_[r] < 0) rows.push_back(r);
        // Each row starts with one of its own columns basic when that one
        // comes out non-negative, else with an artificial.
        std::vector<int> basic(rows.size(), -1);
        std::vector<bool> negate(rows.size(), false);
        int artificials = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = rows[i];
            const double b = a.rhs(r);
            for (int k = n_; k < cols_ && basic[i] < 0; ++k) {
                if (colRow_[k] != r) continue;
                const double coef = colCoef_[k];
                if (b == 0 || (b > 0) == (coef > 0)) {
                    basic[i] = k;
                    negate[i] = coef < 0;
                }
            }
            if (basic[i] < 0) {
                negate[i] = b < 0;
                ++artificials;
            }
        }
        const int width = cols_ + artificials;
        const int ms = int(rows.size());
        tableau_ = std::make_unique<Matrix>(ms + 1, width);  // last row: reduced costs
        Matrix& t = *tableau_;
        basis_.assign(ms, -1);
        isBasic_.assign(width, false);
        barred_.assign(width, false);
        for (int j = 0; j < n_; ++j) barred_[j] = true;  // all zero here
        sourceRow_ = rows;
        int art = cols_;
        std::vector<double> cost(width, 0.0);
        for (int i = 0; i < ms; ++i) {
            std::copy(a.row(rows[i]), a.row(rows[i]) + cols_, t.row(i));
            t.rhs(i) = a.rhs(rows[i]);
            if (negate[i]) t.negateRow(i);
            if (basic[i] < 0) {
                t.at(i, art) = 1;
                basic[i] = art;
                cost[art] = 1;
                ++art;
            }
            basis_[i] = basic[i];
            isBasic_[basic[i]] = true;
        }
        if (artificials == 0) return true;
        minimise(cost);
        if (-t.rhs(ms) > kTolerance) return false;
        // Artificials still basic (at zero) are pivoted out; a row with
        // nothing else left is redundant and stays inert.
        for (int i = 0; i < ms; ++i) {
            if (basis_[i] < cols_) continue;
            const double* pr = t.row(i);
            for (int k = n_; k < cols_; ++k) {
                if (barred_[k] || isBasic_[k] || std::abs(pr[k]) <= kZero) continue;
                pivotTableau(i, k);
                break;
            }
        }
        for (int k = cols_; k < width; ++k) barred_[k] = true;
        return true;
    }

    void pivotTableau(int r, int c) {
        isBasic_[basis_[r]] = false;
        tableau_->pivot(r, c);
        basis_[r] = c;
        isBasic_[c] = true;
    }

    // Primal simplex with Bland's rule on the tableau, for `cost`.
    void minimise(const std::vector<double>& cost) {
        Matrix& t = *tableau_;
        const int ms = t.rows() - 1;
        const int width = t.cols();
        double* d = t.row(ms);
        for (int k = 0; k < width; ++k) d[k] = cost[k];
        t.rhs(ms) = 0;
        for (int i = 0; i < ms; ++i) {
            const double cb = cost[basis_[i]];
            if (cb == 0) continue;
            const double* pr = t.row(i);
            for (int k = 0; k < width; ++k) d[k] -= cb * pr[k];
            t.rhs(ms) -= cb * t.rhs(i);
        }
        for (int iteration = 0; iteration < 50 * (width + ms) + 100; ++iteration) {
            int enter = -1;
            for (int k = 0; k < width; ++k) {
                if (!barred_[k] && !isBasic_[k] && d[k] < -kZero) {
                    enter = k;
                    break;
                }
            }
            if (enter < 0) return;
            int leave = -1;
            double bestRatio = 0;
            for (int i = 0; i < ms; ++i) {
                const double aik = t.at(i, enter);
                if (aik <= kZero) continue;
                const double ratio = std::max(0.0, t.rhs(i)) / aik;
                if (leave < 0 || ratio < bestRatio - kZero ||
                    (ratio <= bestRatio + kZero && basis_[i] < basis_[leave])) {
                    leave = i;
                    bestRatio = ratio;
                }
            }
            if (leave < 0) return;  // unbounded: cannot happen for sums of errors
            pivotTableau(leave, enter);
        }
    }

    // Keeps later levels on this level's optimum: a column whose entry
    // would make it worse may not enter again.
    void barNonOptimal() {
        const Matrix& t = *tableau_;
        const double* d = t.row(t.rows() - 1);
        for (int k = 0; k < t.cols(); ++k)
            if (!isBasic_[k] && d[k] > kZero) barred_[k] = true;
    }

    void readValues(std::vector<double>& values) {
        const Matrix& t = *tableau_;
        std::vector<double> x(cols_, 0.0);
        for (int i = 0; i < int(basis_.size()); ++i)
            if (basis_[i] < cols_) x[basis_[i]] = std::max(0.0, t.rhs(i));
        // The set-aside rows give each basic free variable from the others.
        const Matrix& a = *structure_;
        for (int r = 0; r < a.rows(); ++r) {
            const int j = rowFree_[r];
            if (j < 0) continue;
            double v = a.rhs(r);
            const double* pr = a.row(r);
            for (int k = n_; k < cols_; ++k)
                if (pr[k] != 0 && x[k] != 0) v -= pr[k] * x[k];
            x[j] = v;
        }
        values.resize(n_);
        for (int j = 0; j < n_; ++j) values[j] = current_[j] + x[j];
    }

    int n_;
    const std::vector<double>& current_;
    std::vector<const LinearConstraint*> rows_;
    std::vector<LinearConstraint> stays_;

    int cols_ = 0;
    std::vector<int> colRow_;
    std::vector<double> colCoef_;
    std::vector<Kind> kind_;
    std::vector<double> level_;
    std::unique_ptr<Matrix> structure_;
    std::vector<int> rowFree_;

    std::unique_ptr<Matrix> tableau_;
    std::vector<int> sourceRow_;
    std::vector<int> basis_;
    std::vector<bool> isBasic_;
    std::vector<bool> barred_;
};

class StagedSimplexSolver final : public LayoutSolver {
  public:
    int addVariable(double current) override {
        current_.push_back(current);
        return int(current_.size()) - 1;
    }

    int addConstraint(LinearConstraint constraint) override {
        constraints_.emplace(nextId_, std::move(constraint));
        return nextId_++;
    }

    void removeConstraint(int id) override { constraints_.erase(id); }

    SolveResult solve() override {
        SolveResult result;
        std::set<int> dropped;
        for (;;) {
            std::vector<int> required;
            for (const auto& [id, c] : constraints_)
                if (c.priority >= kRequiredPriority && !dropped.count(id)) required.push_back(id);
            if (feasible(required)) break;
            result.broken.push_back(findConflict(required));
            dropped.insert(result.broken.back().id);
        }
        std::vector<const LinearConstraint*> rows;
        for (const auto& [id, c] : constraints_)
            if (!dropped.count(id)) rows.push_back(&c);
        Stage stage(current_, rows);
        if (!stage.optimise(result.values)) result.values = current_;
        return result;
    }

  private:
    bool feasible(const std::vector<int>& ids) const {
        std::vector<const LinearConstraint*> rows;
        rows.reserve(ids.size());
        for (int id : ids) rows.push_back(&constraints_.at(id));
        return Stage(current_, rows).feasible();
    }

    // The shortest infeasible prefix ends in the most recently added member
    // of some conflict: that one gives way. The conflict itself is what
    // remains of the prefix when every earlier constraint that is not
    // needed for the contradiction is taken out.
    SolveResult::Broken findConflict(const std::vector<int>& required) const {
        size_t lo = 1;
        size_t hi = required.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (feasible({required.begin(), required.begin() + long(mid)}))
                lo = mid + 1;
            else
                hi = mid;
        }
        std::vector<int> set(required.begin(), required.begin() + long(lo));
        const int culprit = set.back();
        for (size_t i = set.size() - 1; i-- > 0;) {
            std::vector<int> trial = set;
            trial.erase(trial.begin() + long(i));
            if (!feasible(trial)) set = std::move(trial);
        }
        return {culprit, set};
    }

    std::vector<double> current_;
    std::map<int, LinearConstraint> constraints_;
    int nextId_ = 0;
};

}  // namespace

std::unique_ptr<LayoutSolver> makeLayoutSolver() {
    return std::make_unique<StagedSimplexSolver>();
}

}  // namespace platform::layout

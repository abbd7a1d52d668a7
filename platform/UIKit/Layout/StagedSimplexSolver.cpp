// The staged dense simplex behind auto layout.
//
// Every variable is measured from its current value (x = current + d), with
// d free in sign. Each constraint is one row; a constraint below the
// required level gets error columns that measure its violation, an
// inequality a slack.
//
// The free variables are first eliminated (Gaussian elimination with
// partial pivoting) through the equalities: the rows they end up basic in
// are set aside and only give their values at the end. A variable no
// equality decides stays at d = 0, its current value; where it also appears
// in an inequality it gets a stay row, d = 0 at a level below every
// priority, so the inequalities move it only as far as they must. That
// stay level makes an under-determined layout deterministic.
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

    // From now on, pivots visit only the rows that may hold a non-zero in
    // the pivot column instead of every row: a list per column of the rows
    // that became non-zero there (some may have returned to zero since).
    // The caller names every non-zero it wrote (a repeat is harmless).
    void indexColumns() { columnRows_.assign(cols_, {}); }
    void indexEntry(int r, int c) { columnRows_[c].push_back(r); }
    std::vector<std::vector<int>> takeIndex() { return std::move(columnRows_); }
    void setIndex(std::vector<std::vector<int>> index) {
        columnRows_ = std::move(index);
        columnRows_.resize(cols_);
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
        auto eliminate = [&](int i) {
            double* pi = row(i);
            const double f = pi[c];
            if (i == r || f == 0) return;
            for (int k : nz_) {
                const double old = pi[k];
                double v = old - f * pr[k];
                // Cancellation leaves dust that would only spread fill-in.
                if (std::abs(v) < 1e-12) v = 0;
                pi[k] = v;
                if (old == 0 && v != 0 && !columnRows_.empty()) columnRows_[k].push_back(i);
            }
            pi[c] = 0;
            b_[i] -= f * b_[r];
        };
        if (columnRows_.empty()) {
            for (int i = 0; i < rows_; ++i) eliminate(i);
            return;
        }
        // Swapped out first: eliminate() appends to other columns' lists.
        std::vector<int> rows;
        rows.swap(columnRows_[c]);
        for (int i : rows) eliminate(i);
        columnRows_[c] = {r};
    }

  private:
    int rows_;
    int cols_;
    std::vector<double> a_;
    std::vector<double> b_;
    std::vector<int> nz_;
    std::vector<std::vector<int>> columnRows_;
};

// One solve over a fixed set of constraints.
class Stage {
  public:
    Stage(const std::vector<double>& current, const std::vector<const LinearConstraint*>& rows)
        : n_(int(current.size())), current_(current), rows_(rows) {}

    // Required rows only: do they hold together? Values do not matter
    // here, so free variables may be eliminated through inequalities too.
    bool feasible() {
        build();
        eliminateFree(true);
        return phaseOne();
    }

    // The full lexicographic solve; false when the required rows conflict.
    bool optimise(std::vector<double>& values) {
        build();
        eliminateFree(false);
        addStays();
        if (!phaseOne()) return false;
        std::set<double, std::greater<>> levels;
        for (int c = n_; c < cols_; ++c)
            if (kind_[c] == Kind::Error) levels.insert(level_[c]);
        for (double p : levels) {
            std::vector<double> cost(tableau_->cols(), 0.0);
            for (int c = n_; c < cols_; ++c)
                if (kind_[c] == Kind::Error && level_[c] == p) cost[c - n_] = 1;
            minimise(cost);
            barNonOptimal();
        }
        readValues(values);
        return true;
    }

  private:
    void addColumn(int row, double coefficient, Kind kind, double level) {
        if (row >= 0) {
            if (int(ownColumns_.size()) <= row) ownColumns_.resize(row + 1);
            ownColumns_[row].push_back(int(colRow_.size()));
        }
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
        a.indexColumns();
        for (int r = 0; r < m; ++r) {
            const LinearConstraint& c = *rows_[r];
            double rhs = c.rhs;
            for (const auto& [var, coef] : c.terms) {
                a.at(r, var) += coef;
                a.indexEntry(r, var);
                rhs -= coef * current_[var];
            }
            a.rhs(r) = rhs;
        }
        for (int k = n_; k < cols_; ++k) {
            a.at(colRow_[k], k) = colCoef_[k];
            a.indexEntry(colRow_[k], k);
        }
    }

    // Pivots every free variable it can into an equality row: required
    // ones first (they would otherwise need artificial columns), repeated
    // until no equality left over has a free entry.
    void eliminateFree(bool throughInequalities) {
        Matrix& a = *structure_;
        const int m = a.rows();
        rowFree_.assign(m, -1);
        freeBasic_.assign(n_, false);
        std::vector<bool>& freeBasic = freeBasic_;
        std::vector<int> order;
        for (int pass = 0; pass < 3; ++pass) {
            for (int r = 0; r < m; ++r) {
                const LinearConstraint& c = *rows_[r];
                const int rank = c.relation != Relation::Equal     ? 2
                                 : c.priority >= kRequiredPriority ? 0
                                                                   : 1;
                if (rank == pass && (rank < 2 || throughInequalities)) order.push_back(r);
            }
        }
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

    // A stay row for each variable no equality decided that still appears
    // in a row the simplex sees; pivoting the variable into it leaves only
    // the stay's error columns there.
    void addStays() {
        const Matrix& a = *structure_;
        const int m = a.rows();
        std::vector<int> need;
        for (int j = 0; j < n_; ++j) {
            if (freeBasic_[j]) continue;
            for (int r = 0; r < m; ++r) {
                if (rowFree_[r] < 0 && a.at(r, j) != 0) {
                    need.push_back(j);
                    break;
                }
            }
        }
        if (need.empty()) return;
        const int k = int(need.size());
        auto grown = std::make_unique<Matrix>(m + k, cols_ + 2 * k);
        grown->setIndex(structure_->takeIndex());
        for (int r = 0; r < m; ++r) {
            std::copy(a.row(r), a.row(r) + cols_, grown->row(r));
            grown->rhs(r) = a.rhs(r);
        }
        for (int s = 0; s < k; ++s) {
            const int r = m + s;
            grown->at(r, need[s]) = 1;
            grown->at(r, cols_ + 2 * s) = -1;
            grown->at(r, cols_ + 2 * s + 1) = 1;
            grown->indexEntry(r, need[s]);
            grown->indexEntry(r, cols_ + 2 * s);
            grown->indexEntry(r, cols_ + 2 * s + 1);
            addColumn(r, -1, Kind::Error, kStayPriority);
            addColumn(r, 1, Kind::Error, kStayPriority);
        }
        cols_ += 2 * k;
        structure_ = std::move(grown);
        rowFree_.resize(m + k, -1);
        for (int s = 0; s < k; ++s) {
            structure_->pivot(m + s, need[s]);
            rowFree_[m + s] = need[s];
            freeBasic_[need[s]] = true;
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
            if (r < int(ownColumns_.size()))
                for (int k : ownColumns_[r]) {
                    if (basic[i] >= 0) break;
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
        // The tableau leaves out the free columns (zero in these rows):
        // its column c is the structure's column n_ + c.
        const int structural = cols_ - n_;
        const int width = structural + artificials;
        const int ms = int(rows.size());
        tableau_ = std::make_unique<Matrix>(ms + 1, width);  // last row: reduced costs
        Matrix& t = *tableau_;
        basis_.assign(ms, -1);
        isBasic_.assign(width, false);
        barred_.assign(width, false);
        int art = structural;
        std::vector<double> cost(width, 0.0);
        for (int i = 0; i < ms; ++i) {
            std::copy(a.row(rows[i]) + n_, a.row(rows[i]) + cols_, t.row(i));
            t.rhs(i) = a.rhs(rows[i]);
            if (negate[i]) t.negateRow(i);
            if (basic[i] < 0) {
                t.at(i, art) = 1;
                basic[i] = art;
                cost[art] = 1;
                ++art;
            } else {
                basic[i] -= n_;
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
            if (basis_[i] < structural) continue;
            const double* pr = t.row(i);
            for (int k = 0; k < structural; ++k) {
                if (barred_[k] || isBasic_[k] || std::abs(pr[k]) <= kZero) continue;
                pivotTableau(i, k);
                break;
            }
        }
        for (int k = structural; k < width; ++k) barred_[k] = true;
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
            if (basis_[i] < cols_ - n_) x[n_ + basis_[i]] = std::max(0.0, t.rhs(i));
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

    int cols_ = 0;
    std::vector<int> colRow_;
    std::vector<std::vector<int>> ownColumns_;  // per row: its slack and error columns
    std::vector<double> colCoef_;
    std::vector<Kind> kind_;
    std::vector<double> level_;
    std::unique_ptr<Matrix> structure_;
    std::vector<int> rowFree_;
    std::vector<bool> freeBasic_;

    std::unique_ptr<Matrix> tableau_;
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
        if (optimise({}, result.values)) return result;
        // The required rows conflict: give way one by one, then solve the rest.
        std::set<int> dropped;
        for (;;) {
            std::vector<int> required;
            for (const auto& [id, c] : constraints_)
                if (c.priority >= kRequiredPriority && !dropped.count(id)) required.push_back(id);
            if (feasible(required)) break;
            result.broken.push_back(findConflict(required));
            dropped.insert(result.broken.back().id);
        }
        if (!optimise(dropped, result.values)) result.values = current_;
        return result;
    }

  private:
    bool optimise(const std::set<int>& dropped, std::vector<double>& values) const {
        std::vector<const LinearConstraint*> rows;
        rows.reserve(constraints_.size());
        for (const auto& [id, c] : constraints_)
            if (!dropped.count(id)) rows.push_back(&c);
        return Stage(current_, rows).optimise(values);
    }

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

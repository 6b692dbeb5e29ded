// Tests as a user writes them with the harness's checks. The ignored tests fail on purpose:
// `checks_sample --ignored` shows the report of each check.
#include <harness/check.h>
#include <harness/registration.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace shop {

// The enumerators compare in declaration order, so `check_ge(Blue, Red)` in orderings_compare
// passes, while report_scalars fails on Blue against Green.
enum class Color { Red, Green, Blue };

struct Money {
  long cents = 0;
  // The defaulted equality compares `cents`, which is all check_eq and check_ne need from the
  // type.
  friend bool operator==(const Money&, const Money&) = default;
};

// Compares, but has no printed form.
struct Receipt {
  // Equality is defaulted, but there is no Debug specialization for this type, so
  // report_unprintable shows a failing value that has no printed form.
  int number = 0;
  friend bool operator==(const Receipt&, const Receipt&) = default;
};

// Empty text throws std::invalid_argument here, before std::stoi is reached. That is the exception
// the checks below expect: "3" and "2" parse, and "" throws.
int parse_quantity(const std::string& text) {
  if (text.empty()) throw std::invalid_argument("empty quantity");
  return std::stoi(text);
}

}  // namespace shop

// How a report shows a Money, here and inside containers, pairs and optionals.
template <>
struct harness::Debug<shop::Money> {
  // Splits cents into euros and two digits: 250 gives "2" "." "5" "0", so "2.50 EUR", and 199
  // gives "1.99 EUR".
  static std::string render(const shop::Money& m) {
    return std::to_string(m.cents / 100) + "." + std::to_string(m.cents % 100 / 10) +
           std::to_string(m.cents % 10) + " EUR";
  }
};

namespace {

// One mark is shared by every report_* test, so a plain run skips them all and `--ignored` runs
// them all.
const harness::Ignored shows_report = harness::ignored("fails on purpose to show its report");

const harness::Registration containers = harness::test("containers_compare", [] {
  const std::vector<int> got{1, 2, 3};
  harness::check_eq(got, std::vector<int>{1, 2, 3});
  harness::check_ne(got, std::vector<int>{3, 2, 1});
  // `at` looks up an existing key here; the optional is compared whole, engaged value included.
  const std::map<std::string, std::optional<shop::Money>> prices{{"tea", shop::Money{250}}};
  harness::check_eq(prices.at("tea"), std::optional<shop::Money>(shop::Money{250}));
});

const harness::Registration orderings = harness::test("orderings_compare", [] {
  const std::vector<int> got{1, 2, 3};
  harness::check_lt(got.size(), 4);
  // This compares int -1 with a size_t holding 3. It passes because the checks compare integers by
  // value, not by the built-in conversion that would turn -1 into the largest size_t.
  harness::check_le(-1, got.size());
  harness::check_gt(std::string("b"), "a");
  harness::check_ge(shop::Color::Blue, shop::Color::Red);
});

const harness::Registration numbers = harness::test("floats_are_near", [] {
  // The sum is 0.30000000000000004, off by about 5.6e-17, which is well within 1e-12.
  harness::check_near(0.1 + 0.2, 0.3, 1e-12);
  harness::check_near(std::sqrt(2.0) * std::sqrt(2.0), 2.0, 1e-9, "square root");
});

const harness::Registration exceptions = harness::test("exceptions_are_checked", [] {
  harness::check_throws<std::invalid_argument>([] { shop::parse_quantity(""); });
  // std::invalid_argument derives from std::logic_error, so a check for the base class passes.
  harness::check_throws<std::logic_error>([] { shop::parse_quantity(""); }, "a base class");
  harness::check_nothrow([] { shop::parse_quantity("3"); });
});

const harness::Registration report_vector = harness::test("report_vector", shows_report, [] {
  harness::check_eq(std::vector<int>{1, 2, 3}, std::vector<int>{1, 2, 4});
});

const harness::Registration report_map = harness::test("report_map", shows_report, [] {
  const std::map<std::string, std::optional<shop::Money>> prices{{"tea", shop::Money{250}},
                                                                 {"water", std::nullopt}};
  // The maps differ only in tea's price, 2.50 EUR against 1.99 EUR, so the report shows Money
  // inside an optional inside a map.
  harness::check_eq(prices,
                    std::map<std::string, std::optional<shop::Money>>{{"tea", shop::Money{199}},
                                                                      {"water", std::nullopt}},
                    "price list");
});

const harness::Registration report_scalars = harness::test("report_scalars", shows_report, [] {
  // Every element differs, so each scalar kind appears in both the left and the right value of the
  // report.
  harness::check_eq(std::make_tuple(0.1 + 0.2, 'x', shop::Color::Blue, 1e100),
                    std::make_tuple(0.3, 'y', shop::Color::Green, -INFINITY));
});

const harness::Registration report_unprintable =
    harness::test("report_unprintable", shows_report,
                  [] { harness::check_ne(shop::Receipt{7}, shop::Receipt{7}); });

const harness::Registration report_order = harness::test("report_order", shows_report, [] {
  // By value, 3 < -1 is false, so this fails. Built-in `<` would have converted -1 to a huge
  // size_t and passed.
  harness::check_lt(std::size_t{3}, -1, "sizes compare by value");
});

// |1.0 - 1.25| = 0.25, which exceeds the tolerance of 0.1.
const harness::Registration report_near =
    harness::test("report_near", shows_report, [] { harness::check_near(1.0, 1.25, 0.1); });

const harness::Registration report_throws_other =
    harness::test("report_throws_other", shows_report, [] {
      // std::out_of_range and std::invalid_argument are both std::logic_error, but neither derives
      // from the other, so this fails.
      harness::check_throws<std::invalid_argument>([] { throw std::out_of_range("index 3 of 2"); });
    });

const harness::Registration report_throws_nothing =
    harness::test("report_throws_nothing", shows_report, [] {
      // "2" parses, so nothing is thrown and the check fails.
      harness::check_throws<std::invalid_argument>([] { shop::parse_quantity("2"); },
                                                   "a quantity of 2 is fine");
    });

const harness::Registration report_nothrow = harness::test("report_nothrow", shows_report, [] {
  // Empty text throws std::invalid_argument, so check_nothrow fails.
  harness::check_nothrow([] { shop::parse_quantity(""); });
});

}  // namespace

// The harness's status becomes the process's exit status.
int main(int argc, char** argv) {
  return harness::run_registered_tests(argc, argv);
}

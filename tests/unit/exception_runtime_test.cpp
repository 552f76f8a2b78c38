// What the frame needs of the C++ exception run time: the clause that takes a thrown object, the
// object's address as that clause sees it, rethrowing, clean-ups on the way, exception_ptr and
// the count of exceptions in flight. On WebAssembly the run time is the platform's own
// (support/platform/wasi_exceptions.cpp); elsewhere the same cases hold for the system's.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Plain {
  int value;
};

struct Left {
  virtual ~Left() = default;
  int left = 1;
};
struct Right {
  virtual ~Right() = default;
  int right = 2;
};
// Right lies at an offset inside Both: a clause for Right must see that part's address.
struct Both : Left, Right {
  int both = 3;
};

// Counts the objects alive, so that a test sees each thrown object destroyed exactly once.
struct Counted {
  static int alive;
  int id;
  explicit Counted(int i) : id(i) { ++alive; }
  Counted(const Counted& other) : id(other.id) { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;

std::vector<std::string> g_trail;

struct Step {
  const char* name;
  ~Step() {
    g_trail.push_back(name);
    // A clean-up runs while its exception is on the way.
    g_trail.push_back(std::uncaught_exceptions() == 1 ? "in flight" : "not in flight");
  }
};

[[gnu::noinline]] void ThrowPlain(int value) {
  Step step{"inner"};
  throw Plain{value};
}

[[gnu::noinline]] void ThroughTwoFrames(int value) {
  Step step{"outer"};
  ThrowPlain(value);
}

TEST(ExceptionRunTimeTest, TheFirstClauseThatTakesTheTypeCatches) {
  struct Case {
    int which;
    const char* expected;
  };
  for (const Case c :
       {Case{0, "plain 7"}, Case{1, "int 5"}, Case{2, "runtime_error text"}, Case{3, "anything"}}) {
    std::string seen;
    try {
      switch (c.which) {
        case 0:
          throw Plain{7};
        case 1:
          throw 5;
        case 2:
          throw std::runtime_error("text");
        default:
          throw 2.5;
      }
    } catch (const std::logic_error&) {
      seen = "logic_error";
    } catch (const Plain& p) {
      seen = "plain " + std::to_string(p.value);
    } catch (int i) {
      seen = "int " + std::to_string(i);
    } catch (const std::exception& e) {
      // A base class takes a derived one.
      seen = std::string(dynamic_cast<const std::runtime_error*>(&e) != nullptr ? "runtime_error "
                                                                                : "exception ") +
             e.what();
    } catch (...) {
      seen = "anything";
    }
    EXPECT_EQ(seen, c.expected) << c.which;
  }
}

TEST(ExceptionRunTimeTest, AClauseForABaseSeesThatBasesPartOfTheObject) {
  try {
    throw Both{};
  } catch (const Right& r) {
    EXPECT_EQ(r.right, 2);
    const Both* whole = dynamic_cast<const Both*>(&r);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->both, 3);
    EXPECT_EQ(whole->left, 1);
  }
  // A pointer clause: the pointer itself is adjusted.
  static Both target;
  try {
    throw &target;
  } catch (Right* r) {
    EXPECT_EQ(r, static_cast<Right*>(&target));
  }
}

TEST(ExceptionRunTimeTest, TheFramesOnTheWayRunTheirCleanUpsInnermostFirst) {
  g_trail.clear();
  int caught = 0;
  try {
    ThroughTwoFrames(9);
  } catch (const Plain& p) {
    caught = p.value;
    g_trail.push_back(std::uncaught_exceptions() == 0 ? "caught" : "still in flight");
  }
  EXPECT_EQ(caught, 9);
  EXPECT_EQ(g_trail,
            (std::vector<std::string>{"inner", "in flight", "outer", "in flight", "caught"}));
}

TEST(ExceptionRunTimeTest, ARethrowThrowsTheSameObjectAndItIsDestroyedOnce) {
  Counted::alive = 0;
  const Counted* first_address = nullptr;
  const Counted* second_address = nullptr;
  try {
    try {
      throw Counted{4};
    } catch (const Counted& c) {
      first_address = &c;
      EXPECT_EQ(Counted::alive, 1);
      throw;
    }
  } catch (const Counted& c) {
    second_address = &c;
    EXPECT_EQ(c.id, 4);
  }
  EXPECT_EQ(first_address, second_address);
  EXPECT_EQ(Counted::alive, 0);
}

TEST(ExceptionRunTimeTest, AnExceptionThrownInsideAHandlerIsCaughtOnItsOwn) {
  Counted::alive = 0;
  std::vector<int> seen;
  try {
    try {
      throw Counted{1};
    } catch (const Counted& outer) {
      try {
        throw Counted{2};
      } catch (const Counted& inner) {
        seen.push_back(inner.id);
      }
      // The outer one is current again.
      seen.push_back(outer.id);
      throw Counted{3};
    }
  } catch (const Counted& last) {
    seen.push_back(last.id);
    EXPECT_EQ(Counted::alive, 1);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(Counted::alive, 0);
}

TEST(ExceptionRunTimeTest, AnExceptionPtrKeepsTheObjectAndThrowsItAgain) {
  Counted::alive = 0;
  std::exception_ptr kept;
  EXPECT_EQ(std::current_exception(), nullptr);
  try {
    throw Counted{8};
  } catch (...) {
    kept = std::current_exception();
  }
  ASSERT_NE(kept, nullptr);
  // The handler has ended; the pointer keeps the object.
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_EQ(std::current_exception(), nullptr);
  for (int round = 0; round < 2; ++round) {
    try {
      std::rethrow_exception(kept);
    } catch (const Counted& c) {
      EXPECT_EQ(c.id, 8);
      // Inside the handler the current exception is the same object.
      EXPECT_EQ(std::current_exception(), kept);
    }
    EXPECT_EQ(Counted::alive, 1) << round;
  }
  kept = nullptr;
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace

#pragma once
// A test seam held for the life of one object: the factory that makes it installs
// the test's stand-in (a clock, a folder, a recorder), and the object puts back
// what was there before when it goes, so a failing test cannot leave a stand-in
// behind for the next one.

#include <functional>
#include <utility>

namespace platform {

class [[nodiscard]] TestSeam {
  public:
    explicit TestSeam(std::function<void()> restore) : restore_(std::move(restore)) {}
    ~TestSeam() {
        if (restore_)
            restore_();
    }
    TestSeam(TestSeam&& other) noexcept : restore_(std::exchange(other.restore_, {})) {}
    TestSeam& operator=(TestSeam&&) = delete;
    TestSeam(const TestSeam&) = delete;
    TestSeam& operator=(const TestSeam&) = delete;

  private:
    std::function<void()> restore_;
};

// Sets `variable` to `value` for the life of the returned seam.
template <typename T> TestSeam replaceForTest(T& variable, T value) {
    return TestSeam([&variable, previous = std::exchange(variable, std::move(value))]() mutable {
        variable = std::move(previous);
    });
}

} // namespace platform

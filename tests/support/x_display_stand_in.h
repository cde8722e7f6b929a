#pragma once
// Something standing where an X client looks for display number N: the abstract
// socket "/tmp/.X11-unix/X<N>" and TCP port 6000+N on 127.0.0.1, taken by the test
// so that nobody else answers there. Either a listener (a display that answers)
// or a bound socket that refuses every connection (a display that is gone).

class XDisplayStandIn {
  public:
    enum class Answers { yes, no };
    explicit XDisplayStandIn(Answers answers);
    ~XDisplayStandIn();
    XDisplayStandIn(const XDisplayStandIn&) = delete;
    XDisplayStandIn& operator=(const XDisplayStandIn&) = delete;

    // False when no free number was found.
    bool ready() const { return number_ >= 0; }
    int number() const { return number_; }

  private:
    int number_ = -1;
    int local_ = -1;
    int tcp_ = -1;
};

#pragma once

namespace quenlyte {

// A source of uniform random numbers in [0, 1). The program draws from a generator
// seeded once per run; tests give fixed sequences.
class IRandom {
public:
    virtual ~IRandom() = default;
    virtual double Uniform() = 0;
};

class SystemRandom : public IRandom {
public:
    double Uniform() override;
};

}  // namespace quenlyte

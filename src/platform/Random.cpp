/*
 * Draws from Qt's process-wide generator; generateDouble yields values in [0, 1).
 */
#include "platform/Random.h"

#include <QRandomGenerator>

namespace quenlyte {

double SystemRandom::Uniform() { return QRandomGenerator::global()->generateDouble(); }

}  // namespace quenlyte

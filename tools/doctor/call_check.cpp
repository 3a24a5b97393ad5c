// The last word: a ConsultarSAT through the library, with its round trip.
#include <random>

#include "doctor/doctor.h"
#include "lib/core/sat_reply.h"
#include "tools/platform/platform_tools.h"
#include "lib/core/sat_library.h"

// The draw is uniform from 1 to 999999, both ends included, so zero never comes out.
int DrawSession() {
  std::random_device rd;
  return std::uniform_int_distribution<int>(1, 999999)(rd);
}

Finding CheckConsultarSat(const TillView& till) {
  Finding f{"ConsultarSAT", Verdict::kPass, "", {}, ""};
  if (!till.iniReadable) {
    f.verdict = Verdict::kFail;
    f.summary = "not tried: without SAT.ini the call would write one from the template";
    f.advice = "see SAT.ini above";
    return f;
  }
  // The number is drawn before the clock starts, so the time shown covers the call alone; 1234
  // microseconds print as "1.2 ms".
  const int session = DrawSession();
  const std::int64_t t0 = tplat::MonotonicMicros();
  const std::string reply = CallSat("ConsultarSAT", {{session}, {}}).value_or("SAT Erro: no ConsultarSAT");
  const double ms = static_cast<double>(tplat::MonotonicMicros() - t0) / 1000.0;
  char took[32];
  std::snprintf(took, sizeof took, "%.1f ms", ms);
  f.details.push_back(reply.substr(0, 200));
  // The verdict rests on libraryFailure alone: a reply that is not a library failure passes,
  // whatever return code it carries, because this check asks only whether the device answers.
  if (!ReadSatReply(reply).libraryFailure) {
    f.summary = std::string("the device answered in ") + took;
    return f;
  }
  f.verdict = Verdict::kFail;
  f.summary = std::string("no device reply after ") + took;
  f.advice = "the failed checks above say why; the reply's text names the step that failed";
  return f;
}

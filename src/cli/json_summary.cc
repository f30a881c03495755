/*
 * Builds the --json summary by hand as text. JsonObject appends "name":value pairs whose values
 * are already JSON, and JsonString escapes every string. JsonSummary fills the run-level fields,
 * adds the run's counts through AddCounts, and nests JobsArray, whose job objects use the same
 * AddCounts and OutcomeObject, so the run and each job share one shape.
 */
#include "cli/json_summary.h"

#include <cstdio>

#include "sys/utf.h"

namespace korvu::cli {
namespace {

// Builds one object: fields separated by commas.
class JsonObject {
 public:
  // The first field opens the brace and Done closes it, so an object with no fields is "{}". The
  // value is inserted unchanged, so the caller must pass valid JSON.
  JsonObject& Raw(std::string_view name, std::string_view value) {
    text_ += text_.empty() ? "{" : ",";
    text_ += JsonString(name) + ":" + std::string(value);
    return *this;
  }
  JsonObject& Str(std::string_view name, std::string_view value) { return Raw(name, JsonString(value)); }
  JsonObject& Num(std::string_view name, int64_t value) { return Raw(name, std::to_string(value)); }
  JsonObject& Bool(std::string_view name, bool value) { return Raw(name, value ? "true" : "false"); }
  std::string Done() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

std::string_view StatusWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::kDone: return "done";
    case Verdict::kDoneWithErrors: return "done_with_errors";
    case Verdict::kStopped: return "stopped";
  }
  // Reached only for a value outside the three named verdicts, which then reads as "done".
  return "done";
}

// Every count of RunOutcome, by its name in the program.
std::string OutcomeObject(const app::RunOutcome& outcome) {
  JsonObject object;
  // ForEachCount hands over each count's name with a pointer to member, and outcome.*member reads
  // that count from this outcome.
  app::RunOutcome::ForEachCount([&](const char* name, auto member) { object.Num(name, outcome.*member); });
  return object.Done();
}

// The planned and copied totals and the outcome of a run or of one job.
void AddCounts(JsonObject& object, const app::RunCounts& counts) {
  object.Num("planned_files", counts.PlannedFiles)
      .Num("planned_bytes", counts.PlannedBytes)
      .Num("copied_files", counts.CopiedFiles)
      .Num("copied_bytes", counts.CopiedBytes)
      .Raw("outcome", OutcomeObject(counts.Outcome));
}

std::string_view JobStatus(const app::JobRecord& job) {
  // A job that never ran is "skipped", whatever its counts say.
  if (!job.Ran) return "skipped";
  // As for the whole run (VerdictOf): conflicts left to the user are not
  // done either.
  const app::RunOutcome& o = job.Share.Outcome;
  return o.HasErrors() || o.Conflicts > 0 ? StatusWord(Verdict::kDoneWithErrors) : StatusWord(Verdict::kDone);
}

std::string JobsArray(const std::vector<app::JobRecord>& jobs) {
  std::string text = "[";
  for (const app::JobRecord& job : jobs) {
    // A comma goes before every object but the first: once text holds more than "[", an object has
    // already been written.
    if (text.size() > 1) text += ",";
    JsonObject object;
    object.Str("list", job.List)
        .Str("line", job.Line)
        .Str("status", JobStatus(job))
        .Num("errors", ErrorCountOf(job.Share.Outcome));
    AddCounts(object, job.Share);
    text += object.Done();
  }
  return text + "]";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  size_t pos = 0;
  while (pos < text.size()) {
    // DecodeUtf8 advances pos itself, so the loop walks code points, not bytes.
    const char32_t cp = sys::DecodeUtf8(text, &pos);
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(cp));
      out += escaped;
    } else {
      // Everything else, non-ASCII included, is written back as UTF-8 rather than escaped.
      sys::AppendUtf8(&out, cp);
    }
  }
  return out + "\"";
}

std::string JsonSummary(const RunEnd& end) {
  const app::Session& s = *end.session;
  JsonObject object;
  object.Str("program", "korvu-cli")
      .Str("version", KORVU_VERSION)
      .Str("command", end.command)
      .Bool("dry_run", end.dry_run)
      .Str("batch_list", end.batch_list)
      .Str("status", StatusWord(end.verdict))
      .Num("exit_status", end.exit_status)
      .Num("elapsed_ms", end.elapsed_ms)
      .Num("errors", ErrorCount(s));
  // The run-level totals come from CountsOf(s.run); the jobs array lists s.run.Jobs in their
  // stored order.
  AddCounts(object, app::CountsOf(s.run));
  object.Raw("jobs", JobsArray(s.run.Jobs));
  return object.Done();
}

}  // namespace korvu::cli

#include "lib/core/options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tavsat.h"

namespace {

// The help opens with the program's own usage lines instead of CLI11's.
class UsageFirst : public CLI::Formatter {
 public:
  UsageFirst() { column_width(26); }
  std::string make_usage(const CLI::App*, std::string) const override { return ""; }
  // A subcommand is listed by the first line of its usage.
  std::string make_subcommand(const CLI::App* sub) const override {
    std::string line = sub->get_description().substr(0, sub->get_description().find('\n'));
    if (line.rfind("usage: ", 0) == 0) line.erase(0, 7);
    return "  " + line + "\n";
  }
};

void Describe(CLI::App& app, const std::string& usage, const std::string& footer) {
  app.formatter(std::make_shared<UsageFirst>());
  app.description(usage);
  if (!footer.empty()) app.footer(footer);
  app.set_help_flag("-h,--help", "print this help and exit");
  // "/x" is a path on every system, never an option (CLI11 would take it for one on Windows).
  app.allow_windows_style_options(false);
  // An option given twice takes its last value, as a settings file under the
  // command line needs; the repeatable ones say so themselves.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// The program's own name, as its messages begin ("tavsat-cli: ...").
std::string ProgramOf(const CLI::App& app) {
  const CLI::App* top = &app;
  while (top->get_parent() != nullptr) top = top->get_parent();
  return top->get_name();
}

// The command line that reaches app: "tavsat-cli archive export".
std::string CommandOf(const CLI::App& app) {
  if (app.get_parent() == nullptr) return app.get_name();
  return CommandOf(*app.get_parent()) + " " + app.get_name();
}

// The subcommand whose line was being read when parsing stopped, else app.
const CLI::App& BeingRead(const CLI::App& app) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  return chosen.empty() ? app : BeingRead(*chosen.back());
}

}  // namespace

void StandardOptions(CLI::App& app, const std::string& usage, const std::string& footer) {
  Describe(app, usage, footer);
  app.set_version_flag("-V,--version", app.get_name() + " " + TAVSAT_VERSION_TEXT, "print the version and exit");
}

CLI::App* Subcommand(CLI::App& app, const std::string& name, const std::string& usage) {
  CLI::App* sub = app.add_subcommand(name);
  Describe(*sub, usage, "");
  return sub;
}

int ParseOptions(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
    return -1;
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return 0;
  } catch (const CLI::ParseError& e) {
    return UsageError(BeingRead(app), e.what());
  }
}

// The pointer is to the help of the subcommand that was being read, where there is one.
int UsageError(const CLI::App& app, const std::string& why) {
  return UsageErrorOf(ProgramOf(app), CommandOf(app), why);
}

int UsageErrorOf(const std::string& program, const std::string& command, const std::string& why) {
  std::fprintf(stderr, "%s: %s\ntry '%s --help' for more information\n", program.c_str(), why.c_str(), command.c_str());
  return kExitUsage;
}

CLI::Option* AddCheckedOption(CLI::App& app, const std::string& name, const std::string& what, const std::string& type,
                              std::function<std::string(const std::string&)> take) {
  return app
      .add_option_function<std::string>(name, [take](const std::string& v) {
        if (const std::string why = take(v); !why.empty()) throw CLI::ValidationError(why);
      }, what)
      ->type_name(type);
}

bool WholeNumber(const std::string& text, long* out, bool signedOk) {
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && (signedOk || *out >= 0);
}

void HideOptionValue(int argc, char** argv, std::string_view option) {
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (option == arg && i + 1 < argc) {
      std::memset(argv[i + 1], 'x', std::strlen(argv[i + 1]));
      ++i;
    } else if (std::strncmp(arg, option.data(), option.size()) == 0 && arg[option.size()] == '=') {
      std::memset(arg + option.size() + 1, 'x', std::strlen(arg + option.size() + 1));
    }
  }
}

void AddLibraryOptions(CLI::App& app, LibraryChoice* choice) {
  app.add_option("--library", choice->path,
                 "another SAT library to call (another maker's, the MF-e's), by its path; also TAVSAT_LIBRARY")
      ->envname("TAVSAT_LIBRARY")
      ->type_name("PATH");
  AddCheckedOption(app, "--convention", "how a 32-bit Windows library is called: stdcall (the default) or cdecl",
                   "NAME", [choice](const std::string& v) {
                     choice->convention = v;
                     return v == "stdcall" || v == "cdecl" ? "" : "--convention takes stdcall or cdecl, not " + v;
                   });
}

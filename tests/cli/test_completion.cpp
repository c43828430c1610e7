// The shell completion of both tools (data/completion) against the tools themselves: the options
// that --help lists, the options that the parser takes and the options that bash and zsh offer
// are one set, and the words offered for a value are those that the parser allows. Where bash's
// bash-completion or zsh is installed, the scripts also run.

#include <gtest/gtest.h>
#include <stdio.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "bitmap_tool.h"
#include "in_process.h"
#include "matrix_tool.h"

namespace karvelin {
namespace {

using namespace karvelin::test;
using TWords = std::set<std::string>;

const fs::path kCompletionDir = fs::path(KARVELIN_SOURCE_DIR) / "data" / "completion";
constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

struct TTool {
  const char* Name;
  TToolMain Main;
  std::span<const TOptionInfo> (*Options)() noexcept;
  std::vector<std::string> WordOptions;  // the options whose value is one of a few words
};

const TTool kTools[] = {
    {"karvelin-matrix",
     RunMatrixTool,
     MatrixToolOptions,
     {"form", "line-end", "encoding", "channel", "depth"}},
    {"karvelin-bitmap", RunBitmapTool, BitmapToolOptions, {"form", "depth", "encoding"}},
};

void PrintTo(const TTool& tool, std::ostream* out) {
  *out << tool.Name;
}

std::string Words(const TWords& words) {
  std::string text;
  for (const std::string& word : words) text += word + " ";
  return text;
}

TWords SplitWords(const std::string& text, const std::regex& separator) {
  TWords words;
  for (std::sregex_token_iterator it(text.begin(), text.end(), separator, -1), end; it != end;
       ++it) {
    if (it->length() > 0) words.insert(*it);
  }
  return words;
}

// Every match of the first group of `pattern` in `text`.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class CompletionTest : public TToolFolder, public testing::WithParamInterface<TTool> {
 protected:
  void SetUp() override {
    TToolFolder::SetUp();
    ::setenv("LC_ALL", "C", 1);
  }

  const TTool& Tool() const { return GetParam(); }
  std::string BashScript() const {
    return ReadFile(kCompletionDir / (std::string(Tool().Name) + ".bash"));
  }
  std::string ZshScript() const {
    return ReadFile(kCompletionDir / ("_" + std::string(Tool().Name)));
  }

  // The options of the help's option lines ("  -o, --output=FILE   text"), from "Options:" to the
  // next empty line.
  TWords HelpOptions() {
    const TInProcessRun help = RunInProcess(Tool().Main, dir_, {"--help"});
    std::istringstream lines(help.Out);
    std::string line;
    while (std::getline(lines, line) && line != "Options:") {
    }
    TWords options;
    while (std::getline(lines, line) && !line.empty()) {
      const std::size_t start = line.find_first_not_of(' ');
      if (start == std::string::npos || line[start] != '-') continue;  // a description goes on
      const std::string names = line.substr(start, line.find("  ", start) - start);
      for (const std::string& name : SplitWords(names, std::regex(", "))) {
        options.insert(name.substr(0, name.find('=')));
      }
    }
    return options;
  }

  TWords TableOptions() const {
    TWords options;
    for (const TOptionInfo& option : Tool().Options()) {
      options.insert("--" + std::string(option.Long));
      if (option.Short != 0) options.insert(std::string("-") + option.Short);
    }
    return options;
  }

  // The words that the parser allows for the option, from its message about a wrong one.
  TWords AllowedWords(const std::string& option) {
    const TInProcessRun run = RunInProcess(Tool().Main, dir_, {"--" + option + "=?", "m.txt"});
    std::smatch allowed;
    if (!std::regex_search(run.Err, allowed, std::regex(R"(\(allowed: ([^)]*)\))"))) {
      ADD_FAILURE() << "no list of allowed values in: " << run.Err;
      return {};
    }
    return SplitWords(allowed[1], std::regex(", "));
  }

  // For each option whose value is one of a few words: the script offers them once, after the
  // option name, where `after` (a pattern whose group is the words) finds them.
  void ExpectValueWords(const std::string& script, const std::string& after) {
    for (const std::string& option : Tool().WordOptions) {
      SCOPED_TRACE(option);
      const auto values = Matches(script, std::regex("--" + option + after));
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(Words(SplitWords(values[0], std::regex(" "))), Words(AllowedWords(option)));
    }
  }

  // Runs bash's completion of the command line; the words offered, one per line.
  TWords BashCompletes(const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& word : words) array += Quoted(word) + " ";
    std::string function = std::string("_comp_") + Tool().Name;
    for (char& c : function) c = c == '-' ? '_' : c;
    const std::string script =
        "source " + std::string(kBashCompletion) + "; source " +
        Quoted((kCompletionDir / (std::string(Tool().Name) + ".bash")).string()) +
        "; COMP_WORDS=(" + array + "); COMP_CWORD=" + std::to_string(words.size() - 1) +
        "; COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}; " + function + " " +
        Tool().Name + " " + Quoted(words.back()) + " " + Quoted(words[words.size() - 2]) +
        "; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // compopt complains outside a real completion; what it would set does not matter here.
    return SplitWords(
        RunShell("cd " + Quoted(dir_.string()) + " && bash -c " + Quoted(script) + " 2>/dev/null"),
        std::regex("\n"));
  }
};

TEST_P(CompletionTest, TheHelpListsTheOptionsThatTheParserTakes) {
  EXPECT_EQ(Words(HelpOptions()), Words(TableOptions()));
}

TEST_P(CompletionTest, BashOffersEveryOptionAndTheWordsOfEachValue) {
  const std::string script = BashScript();
  ASSERT_FALSE(script.empty());
  std::smatch list;
  ASSERT_TRUE(std::regex_search(script, list, std::regex(R"(compgen -W '(--[^']*)')")));
  TWords offered;
  for (const std::string& word : SplitWords(list[1], std::regex(R"(\s+)"))) {
    offered.insert(word.substr(0, word.find('=')));
  }
  EXPECT_EQ(Words(offered), Words(TableOptions()));
  ExpectValueWords(script, R"(\)\s*COMPREPLY=\(\$\(compgen -W '([^']*)')");
}

TEST_P(CompletionTest, ZshOffersEveryOptionAndTheWordsOfEachValue) {
  const std::string script = ZshScript();
  ASSERT_FALSE(script.empty());
  TWords offered;
  // A spec: '(excluded)--name=[description]:message:action', or {-o+,--output=} for both names.
  for (std::string spec : Matches(script, std::regex(R"(\n  ('.*') \\)"))) {
    spec = std::regex_replace(spec, std::regex(R"(\[[^\]]*\])"), "");  // the descriptions
    spec = std::regex_replace(spec, std::regex(R"(\([^)]*\))"), "");   // the exclusions
    spec = spec.substr(0, spec.find(':'));
    for (const std::string& name : Matches(spec, std::regex(R"((--?[a-z][a-z-]*))"))) {
      offered.insert(name);
    }
  }
  EXPECT_EQ(Words(offered), Words(TableOptions()));
  ExpectValueWords(script, R"(=\[[^\]]*\]:[^:]*:\(([^)]*)\))");
}

// The pictures that both shells offer to karvelin-matrix are those of the tool's table of the
// kinds and formats it reads, no more and no fewer; bash names each in both cases.
TEST(PictureCompletion, OffersTheExtensionsOfEveryFormatTheToolReads) {
  TWords table;
  for (const std::string& extension : PictureExtensions()) table.insert(extension);
#if !KARVELIN_HAVE_FORMATS
  GTEST_SKIP() << "built without the picture formats: the scripts offer more than this build reads";
#endif
  std::smatch bash;
  const std::string bashScript = ReadFile(kCompletionDir / "karvelin-matrix.bash");
  ASSERT_TRUE(std::regex_search(bashScript, bash, std::regex(R"(_filedir '@\(([^)]*)\)')")));
  TWords lower;
  TWords upper;
  for (const std::string& word : SplitWords(bash[1], std::regex(R"(\|)"))) {
    std::string folded = word;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    (folded == word ? lower : upper).insert(folded);
  }
  EXPECT_EQ(Words(lower), Words(table));
  EXPECT_EQ(Words(upper), Words(table));
  std::smatch zsh;
  const std::string zshScript = ReadFile(kCompletionDir / "_karvelin-matrix");
  ASSERT_TRUE(std::regex_search(zshScript, zsh, std::regex(R"(\(#i\)\(([^)]*)\))")));
  EXPECT_EQ(Words(SplitWords(zsh[1], std::regex(R"(\|)"))), Words(table));
}

TEST_P(CompletionTest, BashCompletesOptionsValuesAndFiles) {
  if (!fs::exists(kBashCompletion)) GTEST_SKIP() << "bash-completion is not installed";
  WriteFile(dir_ / "picture.bmp", "");
  WriteFile(dir_ / "notes.txt", "");
  const std::string tool = Tool().Name;
  EXPECT_EQ(Words(BashCompletes({tool, "--enc"})), "--encoding= ");
  EXPECT_EQ(Words(BashCompletes({tool, "--encoding", ""})), "utf-8 windows-1252 ");
  EXPECT_EQ(Words(BashCompletes({tool, "--encoding=u"})), "utf-8 ");
  EXPECT_EQ(Words(BashCompletes({tool, "-o", "pic"})), "picture.bmp ");
  // The operand: a picture for karvelin-matrix, any file (a matrix) for karvelin-bitmap.
  EXPECT_EQ(Words(BashCompletes({tool, ""})),
            tool == "karvelin-matrix" ? "picture.bmp " : "notes.txt picture.bmp ");
}

TEST_P(CompletionTest, ZshReadsTheScript) {
  if (RunShell("command -v zsh").empty()) GTEST_SKIP() << "zsh is not installed";
  const fs::path script = kCompletionDir / ("_" + std::string(Tool().Name));
  EXPECT_EQ(RunShell("zsh -n " + Quoted(script.string()) + " 2>&1; echo $?"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(BothTools, CompletionTest, testing::ValuesIn(kTools),
                         [](const testing::TestParamInfo<TTool>& param) {
                           return std::string(param.param.Name + 9);  // matrix, bitmap
                         });

}  // namespace
}  // namespace karvelin

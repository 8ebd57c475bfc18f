// The answer taken from an edit line: blanks, quotes and the refused lines.
#include "console/answer.h"

#include <gtest/gtest.h>

namespace {

struct AnswerCase {
  const char* line;
  std::optional<std::string> answer;  // nullopt: refused
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.line)); }

class AnswerRules : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerRules, TakeAnswer) {
  EXPECT_EQ(console::take_answer(GetParam().line), GetParam().answer);
}

const AnswerCase answer_cases[] = {
    {"y", "y"},
    {" y  ", "y"},
    {"Y", "Y"},
    {"\"n\"", "n"},
    {"\" y", " y"},            // unclosed: to the end, blanks kept
    {"\" y  ", " y  "},
    {"  \" a b \"  ", " a b "},  // blanks inside the quotes belong to the answer
    {"\"\"", ""},
    {"\"a,b\"", "a,b"},        // a comma inside quotes is part of the answer
    {"", ""},
    {"   ", ""},
    {"no thanks ", "no thanks"},
    {"a\"b\"", "a\"b\""},      // a quote that does not start the answer is kept
    {"\x01\xff", "\x01\xff"},
    {"y,n", std::nullopt},
    {",", std::nullopt},
    {"y  ,", std::nullopt},
    {"\"y\"n", std::nullopt},  // only blanks may follow the closing quote
    {"\"y\" n", std::nullopt},
    {"\"y\",", std::nullopt},
    {"\"y\"\"", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, AnswerRules, testing::ValuesIn(answer_cases));

}  // namespace

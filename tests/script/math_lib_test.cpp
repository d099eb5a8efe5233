// The Math library: the scalar functions and the transforms, the transforms
// and the dB levels checked against numpy.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "python_lines.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_memory.h"
#include "script/script_math.h"
#include "script_fixture.h"

namespace {

// Reads a raw file of floats in the machine's own byte order. A file that cannot be opened gives
// an empty vector, which the size checks in the tests then report.
std::vector<float> ReadFloats(const std::string& path) {
  std::vector<float> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  float x;
  while (std::fread(&x, sizeof x, 1, f) == 1) v.push_back(x);
  std::fclose(f);
  return v;
}

// Largest deviation relative to the largest expected magnitude (at least 1).
double Deviation(const float* got, const std::vector<float>& expected, size_t n) {
  // Starting at 1 avoids a division by zero and keeps tiny expected values from inflating the
  // result. With a peak of 200 and a worst difference of 0.0001 the deviation is 5e-7.
  double scale = 1, worst = 0;
  for (size_t i = 0; i < n; ++i) scale = std::fmax(scale, std::fabs(expected[i]));
  for (size_t i = 0; i < n; ++i) worst = std::fmax(worst, std::fabs(double(got[i]) - expected[i]));
  return worst / scale;
}

// One reference case: the transform's kind, its length n in floats, the input and numpy's result.
struct Case {
  std::string kind;
  int n;
  std::vector<float> in, expected;
};

// The numpy reference cases, read once.
class NumpyCases {
 public:
  static const std::vector<Case>& All() {
    // Built on the first call and kept until the program ends, so the Python script runs once and
    // the pointers from Find stay valid.
    static NumpyCases cases;
    return cases.cases_;
  }
  static const Case* Find(const std::string& kind, int n) {
    for (const Case& c : All())
      if (c.kind == kind && c.n == n) return &c;
    return nullptr;
  }

 private:
  NumpyCases() {
    char dir[] = "/tmp/xut_fft_XXXXXX";
    // Without a directory the list stays empty, and the tests fail on their own check of the count
    // or of a null case.
    if (!mkdtemp(dir)) return;
    for (const std::string& line : PythonScriptLines("tests/script/reference_fft.py", dir)) {
      std::istringstream fields(line);
      Case c;
      std::string in, expected;
      // Each line of the script's output names the kind, the length and two files, one with the
      // input and one with the expected values.
      fields >> c.kind >> c.n >> in >> expected;
      c.in = ReadFloats(in);
      c.expected = ReadFloats(expected);
      cases_.push_back(c);
    }
    // The files can go now, since their contents were read into the cases inside the loop.
    std::filesystem::remove_all(dir);
  }
  std::vector<Case> cases_;
};

TEST(MathTransforms, AgreeWithNumpy) {
  const std::vector<Case>& cases = NumpyCases::All();
  ASSERT_GT(cases.size(), 50u) << "numpy reference failed (python3-numpy)";
  int checked = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(int(c.in.size()), c.n) << c.kind;
    // The transforms work in place, so they get a copy and the shared case stays unchanged.
    std::vector<float> a = c.in;
    size_t compare = size_t(c.n);
    if (c.kind == "cdft+") cdft(c.n, +1, a.data());
    else if (c.kind == "cdft-") cdft(c.n, -1, a.data());
    else if (c.kind == "rdft+") rdft(c.n, +1, a.data());
    else if (c.kind == "rdft-") rdft(c.n, -1, a.data());
    else continue;
    ASSERT_EQ(c.expected.size(), compare);
    EXPECT_LT(Deviation(a.data(), c.expected, compare), 1e-6) << c.kind << " n=" << c.n;
    ++checked;
  }
  // 38 + 40 = 78 transforms. A reference run that left out some lengths would pass the loop above
  // and fail only here. The "mag" cases are skipped and not counted.
  EXPECT_EQ(checked, 19 * 2 + 20 * 2);
}

TEST(MathTransforms, LevelsInDbAgreeWithNumpy) {
  for (int n : {8, 1000, 4096}) {
    const Case* c = NumpyCases::Find("mag", n);
    ASSERT_NE(c, nullptr) << "numpy reference failed (python3-numpy)";
    // Three more places than the n / 2 results, all preset to 7, so that a write past the end can
    // be seen. For n = 8 that is four levels in seven places.
    std::vector<float> out(size_t(n / 2) + 3, 7.0f);
    EXPECT_EQ(Math_ComplexToMagnitudes(c->in.data(), n, out.data(), -2.5f, int32_t(out.size())), n / 2);
    for (int k = 0; k < n / 2; ++k) {
      // A magnitude of zero has no finite level. Such values must come out as the fixed floor of
      // -3.0e37 and cannot be compared by distance.
      if (c->expected[size_t(k)] < -1e36f) EXPECT_EQ(out[size_t(k)], -3.0e37f) << k;
      else EXPECT_NEAR(out[size_t(k)], c->expected[size_t(k)], 1e-4) << k;
    }
    EXPECT_EQ(out[size_t(n / 2)], 7.0f) << "nothing beyond the count";
  }
}

TEST(MathTransforms, LengthsAndRoundTrips) {
  // The result is the largest power of two not above the argument, as 1000 gives 512, except that
  // 0 gives 1.
  EXPECT_EQ(Math_FftLength(0), 1);
  EXPECT_EQ(Math_FftLength(1), 1);
  EXPECT_EQ(Math_FftLength(3), 2);
  EXPECT_EQ(Math_FftLength(1000), 512);
  EXPECT_EQ(Math_FftLength(16384), 16384);
  float two[2] = {3, 5};
  rdft(2, +1, two);
  // For two values the transform is their sum and their difference: 3 + 5 and 3 - 5.
  EXPECT_EQ(two[0], 8);
  EXPECT_EQ(two[1], -2);
  rdft(2, -1, two);
  // The way back multiplies by n / 2, which is 1 for this length, so the original values return
  // unscaled.
  EXPECT_EQ(two[0], 3);
  EXPECT_EQ(two[1], 5);
  std::vector<float> a(64), b;
  for (size_t i = 0; i < a.size(); ++i) a[i] = float(std::sin(double(i) * 0.7) + 0.1 * double(i % 5));
  b = a;
  cdft(64, +1, b.data());
  cdft(64, -1, b.data());
  // Neither direction divides by the length, so a round trip multiplies the data by n / 2. The 64
  // floats are 32 complex numbers, hence 32.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i] * 32, 1e-4) << i;
  b = a;
  rdft(64, +1, b.data());
  rdft(64, -1, b.data());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i] * 32, 1e-4) << i;
}

// Runs scripts whose arrays the test fills and reads directly in script memory. The order is
// CompileHeld, then Fill or changes to the headers, then Go, then the checks, because the arrays
// come into being only when the declarations run.
class MathLibTest : public ScriptRunTest {
 protected:
  ScriptArrayHeader* Header(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    return v ? Script_Ptr<ScriptArrayHeader>(v->value.value) : nullptr;
  }
  // The elements follow directly behind the header. The name must belong to an array that already
  // exists.
  float* Data(const char* name) { return reinterpret_cast<float*>(Header(name) + 1); }
  // Compiles the declarations, runs them (the arrays exist then) and stops
  // before the body until Go().
  int CompileHeld(const std::string& declarations, const std::string& body) {
    // The script waits in the loop until go changes. Declarations and body must each end with a
    // newline, because the next keyword is appended directly.
    int err = Compile("var\nint go;\n" + declarations + "endvar\nwhile go == 0\nendwhile\n" + body + "end_script\n");
    if (err) return err;
    ctx()->goFlag = 1;
    // A single slice is enough to run the declarations and reach the loop. RunToEnd would not do
    // here, as the script cannot end while go is 0.
    return Script_RunSlice(host(), 500, 1);
  }
  int Go() {
    Script_SetInt(&Script_FindVariable(ctx(), 0, "go")->value, 1);
    return RunToEnd();
  }
  void Fill(const char* name, const std::vector<float>& values) {
    // Copies only the elements and leaves len[0] alone, which is enough because the transforms go
    // by the size of the arrays. There must be no more values than the array has elements.
    std::memcpy(Data(name), values.data(), values.size() * sizeof(float));
  }
  float Float(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    return v ? Script_ValueToFloat(&v->value) : -999;
  }
};

TEST_F(MathLibTest, ScriptTransformsOfArraysWhoseSizesAreNoPowersOfTwo) {
  // Each pair of arrays below comes down to 512, the largest power of two that fits both, so
  // references of that length serve all four calls.
  const Case* rf = NumpyCases::Find("rdft+", 512);
  const Case* cf = NumpyCases::Find("cdft+", 512);
  const Case* ci = NumpyCases::Find("cdft-", 512);
  const Case* ri = NumpyCases::Find("rdft-", 512);
  ASSERT_TRUE(rf && cf && ci && ri) << "numpy reference failed (python3-numpy)";
  ASSERT_EQ(CompileHeld("float s1[1000];\nfloat d1[700];\nfloat s2[1000];\nfloat d2[600];\nfloat d3[600];\n"
                        "float s4[700];\nfloat d4[513];\n",
                        "Math.rfft(s1, d1)\nMath.cfft(s2, d2)\nMath.icfft(s2, d3)\nMath.irfft(s4, d4)\n"),
            0)
      << ctx()->errorText;
  Fill("s1", rf->in);
  Fill("s2", cf->in);
  Fill("s4", ri->in);
  for (const char* s : {"s1", "s2"}) {
    Header(s)->tSample = 0.001f;
    Header(s)->unixTime = 1700000000123456;
  }
  ASSERT_EQ(Go(), 0);
  EXPECT_EQ(ctx()->depth, 0u);
  // The real forward transform reports N + 2 elements, one pair more than the 512 values compared
  // with the reference.
  EXPECT_EQ(Header("d1")->len[0], 514);
  EXPECT_LT(Deviation(Data("d1"), rf->expected, 512), 2e-6);
  // The result carries the distance between frequencies instead of the sample time: 1 / (512 *
  // 0.001) = 1.953125.
  EXPECT_FLOAT_EQ(Header("d1")->tSample, 1.0f / (512 * 0.001f));
  EXPECT_EQ(Header("d1")->unixTime, 1700000000123456);
  EXPECT_EQ(Header("d2")->len[0], 512);
  EXPECT_LT(Deviation(Data("d2"), cf->expected, 512), 2e-6);
  EXPECT_FLOAT_EQ(Header("d2")->tSample, 1.0f / (512 * 0.001f));
  EXPECT_EQ(Header("d3")->len[0], 512);
  EXPECT_LT(Deviation(Data("d3"), ci->expected, 512), 2e-6);
  EXPECT_EQ(Header("d3")->tSample, 0.0f) << "the inverse transforms leave t_sample";
  EXPECT_EQ(Header("d4")->len[0], 512);
  EXPECT_LT(Deviation(Data("d4"), ri->expected, 512), 2e-6);
}

TEST_F(MathLibTest, ScalarFunctions) {
  ASSERT_EQ(Compile("var\nfloat a;\nfloat b;\nfloat c;\nfloat l;\ndouble d;\ndouble q;\nfloat p;\nfloat f;\n"
                    "float s;\nendvar\n"
                    "a = Math.abs(-3)\nb = Math.abs(3, 4)\nc = Math.atan2(1.0, 0.0)\nl = Math.log10(100)\n"
                    "d = 2\nq = Math.sqrt(d)\np = Math.pow(2, 10)\nf = Math.fmod(7.5, 2)\ns = Math.sin(0)\n"
                    "Math.sqrt(4)\nend_script\n"),
            0)
      << ctx()->errorText;
  ASSERT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Float("a"), 3.0f);
  // With two arguments abs returns the length of the vector: the root of 9 + 16.
  EXPECT_EQ(Float("b"), 5.0f);
  EXPECT_FLOAT_EQ(Float("c"), float(M_PI / 2));
  EXPECT_EQ(Float("l"), 2.0f);
  EXPECT_DOUBLE_EQ(Script_ValueToDouble(&Script_FindVariable(ctx(), 0, "q")->value), std::sqrt(2.0));
  EXPECT_EQ(Float("p"), 1024.0f);
  EXPECT_EQ(Float("f"), 1.5f);
  EXPECT_EQ(Float("s"), 0.0f);
  EXPECT_EQ(ctx()->depth, 0u) << "a value in statement position is dropped";

  // The result's type follows the arguments: float, or double when one is double.
  SetUp();
  // From here on Math_Run is called directly, without a compiled script, so the stack and the
  // program counter are prepared by hand.
  ctx()->running = 1;
  ctx()->depth = 0;
  // Pushes the doubles first and the ints after them, runs one member function and returns the
  // type of its result without the attribute bits. It returns 0 unless exactly one value is left
  // on the stack.
  auto typeOfResult = [this](uint8_t member, std::initializer_list<double> doubles, int ints) {
    for (double d : doubles) Script_PushDouble(ctx(), &d);
    for (int i = 0; i < ints; ++i) Script_PushInt(ctx(), 2);
    // Math_Run takes the member number from the code at pc, so that byte is placed at the start of
    // the code area.
    Script_CodeArea()[0] = member;
    ctx()->pc = ctx()->codeStart;
    Math_Run(ctx());
    const uint32_t type = ctx()->depth == 1 ? Script_StackTop(ctx(), 0)->v.type & ST_ATTR_CLEAR : 0;
    // Empties the stack even after an error, so that each call starts at depth 0.
    Script_PopN(ctx(), int32_t(ctx()->depth));
    return type;
  };
  EXPECT_EQ(typeOfResult(8, {2.0}, 0), uint32_t(STC_DOUBLE));  // sqrt
  EXPECT_EQ(typeOfResult(8, {}, 1), uint32_t(STC_FLOAT));
  EXPECT_EQ(typeOfResult(7, {2.0}, 1), uint32_t(STC_DOUBLE));  // pow: either argument
  EXPECT_EQ(typeOfResult(0, {}, 2), uint32_t(STC_FLOAT));  // abs
  // The high bit marks the write; the member is still 8, sqrt.
  typeOfResult(0x88, {}, 1);  // a write
  EXPECT_EQ(host()->errorCode, IE_READ_ONLY);
  host()->errorCode = 0;
  // Math has 14 members and abs is number 0, so 14 lies just past the last.
  EXPECT_EQ(typeOfResult(14, {}, 0), 0u);
  EXPECT_EQ(host()->errorCode, IE_ILLEGAL_SUBTOKEN);

  SetUp();
  ASSERT_EQ(Compile("var\nfloat x;\nendvar\nx = Math.log(0)\nend_script\n"), 0);
  EXPECT_EQ(RunToEnd(), IE_ILLEGAL_VALUE);
  // The error ends the run before the assignment, and x keeps its initial value.
  EXPECT_EQ(Float("x"), 0.0f);
}

TEST_F(MathLibTest, CompileErrors) {
  // The argument count is checked while compiling. abs takes one or two arguments, so only the
  // third is too many.
  struct {
    const char* source;
    int error;
  } cases[] = {
      {"var\nfloat x;\nendvar\nx = Math.sqrt()\n", IE_MISSING_ARG},
      {"var\nfloat x;\nendvar\nx = Math.pow(2)\n", IE_MISSING_ARG},
      {"var\nfloat x;\nendvar\nx = Math.sin(1, 2)\n", IE_TOO_MANY_ARGS},
      {"var\nfloat x;\nendvar\nx = Math.abs(1, 2, 3)\n", IE_TOO_MANY_ARGS},
      {"Math\n", IE_MISSING_COMPONENT},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(Compile(c.source), c.error) << c.source;
  }
}

TEST_F(MathLibTest, TransformEdgeCases) {
  // The sizes are chosen so that each call meets a different limit: a source that is no power of
  // two, a destination with just enough room or too little, arrays too small for any transform,
  // and a source of the wrong element type.
  ASSERT_EQ(CompileHeld("float s10[10];\nfloat d16[16];\nfloat ones[8];\nfloat d10[10];\nfloat d8[8];\n"
                        "float d4[4];\nfloat s3[3];\nfloat d3[3];\nint i[8];\nfloat m[4];\nfloat lv[4];\n",
                        "Math.cfft(s10, d16)\nMath.rfft(ones, d10)\nMath.rfft(ones, d8)\nMath.rfft(ones, d4)\n"
                        "Math.cfft(s3, d3)\nMath.cfft(i, d16)\nMath.ComplexToMagnitudes(m, lv, 1.0)\n"),
            0)
      << ctx()->errorText;
  for (int k = 0; k < 10; ++k) Data("s10")[k] = float(k + 1);
  Fill("ones", std::vector<float>(8, 1.0f));
  Fill("s3", {1, 2, 3});
  Fill("d3", {9, 9, 9});
  Fill("m", {3, 4, 0, 0});
  ASSERT_EQ(Go(), 0);
  EXPECT_EQ(ctx()->depth, 0u);
  // The later call with the int array as its source writes to d16 too, yet the result of the first
  // call is still there and the run reports no error.
  EXPECT_EQ(Header("d16")->len[0], 8) << "N = 8 of the smaller size 10";
  EXPECT_EQ(Data("d16")[0], 1 + 3 + 5 + 7);
  EXPECT_EQ(Data("d16")[1], 2 + 4 + 6 + 8);
  EXPECT_EQ(Data("d16")[8], 0.0f) << "nothing beyond N";
  // N + 2 = 10 elements just fit, so all eight samples are used. The transform of a constant has
  // only its first value, the sum.
  EXPECT_EQ(Header("d10")->len[0], 10);
  EXPECT_EQ(Data("d10")[0], 8.0f);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(Data("d10")[k], 0.0f) << k;
  // Two of the eight places go to the extra pair. The largest power of two within the other six is
  // 4, which gives 4 + 2 elements.
  EXPECT_EQ(Header("d8")->len[0], 6) << "only 4 samples fit";
  EXPECT_EQ(Data("d8")[0], 4.0f);
  // By the same rule four places leave room for N = 2, and the sum of two ones is 2.
  EXPECT_EQ(Header("d4")->len[0], 4);
  EXPECT_EQ(Data("d4")[0], 2.0f);
  EXPECT_EQ(Data("d4")[1], 0.0f);
  EXPECT_EQ(Data("d3")[0], 9.0f) << "3 elements: untouched";
  EXPECT_EQ(Header("d3")->len[0], 0);
  // The pair 3, 4 has magnitude 5, and 20 * log10(5) is 13.9794. The second pair is zero and gets
  // the floor value.
  EXPECT_NEAR(Data("lv")[0], 13.9794, 1e-4);
  EXPECT_EQ(Data("lv")[1], -3.0e37f);
  // Four floats are two complex numbers, so two levels are written although lv has room for four.
  EXPECT_EQ(Header("lv")->len[0], 2);

  // A plain number where an array reference must be.
  SetUp();
  EXPECT_EQ(Compile("var\nfloat d[8];\nendvar\nMath.cfft(5, d)\nend_script\n"), IE_VAR_NAME_EXPECTED);
  SetUp();
  ctx()->depth = 0;
  // One value lies on the stack where two arguments are wanted, so the count fails before the type
  // of the value matters.
  Script_PushInt(ctx(), 5);
  MathArrayArg a, b;
  EXPECT_EQ(Math_GetArrayArgs(ctx(), 2, &a, &b), 0);
  EXPECT_EQ(host()->errorCode, IE_STACK_UNDERFLOW);
  host()->errorCode = 0;
  // The failed call left the 5 on the stack. With this second value the count is right, and now
  // the plain numbers are refused because they are no arrays.
  Script_PushInt(ctx(), 6);
  EXPECT_EQ(Math_GetArrayArgs(ctx(), 2, &a, &b), 0);
  EXPECT_EQ(host()->errorCode, IE_ILLEGAL_ARRAY_TYPE);
}

}  // namespace

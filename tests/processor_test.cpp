#include "platform/processor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/scoped_environment.hpp"

namespace {

using platform::VectorIsa;

TEST(ProcessorTest, DecodesTheSignatureAsEachFamilyExtendsIt) {
  struct Case {
    uint32_t eax;
    platform::Signature expected;
  };
  // In 0x00B00F21 the base family is 15, so the extended family 11 is added to give 26; in
  // 0x00050654 extended model 5 and model 5 join to 0x55.
  const Case cases[] = {
      {0x00B00F21, {26, 0x02, 1}},  // AMD family 26 model 2, read off the machine this grew on
      {0x00A00F11, {25, 0x01, 1}},  // AMD family 25
      {0x00050654, {6, 0x55, 4}},   // Intel family 6: the extended model counts
      {0x000F0543, {5, 0x04, 3}},   // family 5: extended fields set but not part of it
  };
  for (const Case& c : cases) {
    const platform::Signature got = platform::DecodeSignature(c.eax);
    EXPECT_EQ(got.family, c.expected.family) << std::hex << c.eax;
    EXPECT_EQ(got.model, c.expected.model) << std::hex << c.eax;
    EXPECT_EQ(got.stepping, c.expected.stepping) << std::hex << c.eax;
  }
}

TEST(ProcessorTest, NamesAFolderByVendorFamilyModelAndSet) {
  platform::ProcessorIdentity amd{"AuthenticAMD", 26, 2, 1, "AMD EPYC"};
  EXPECT_EQ(platform::MachineId(amd, VectorIsa::kAvx512), "amd-family26-model2-avx512");
  // Lower-casing the vendor and dropping its space and punctuation keeps the folder name plain;
  // stepping and brand do not enter it.
  platform::ProcessorIdentity other{"Some Vendor!", 7, 3, 0, ""};
  EXPECT_EQ(platform::MachineId(other, VectorIsa::kSse2), "somevendor-family7-model3-sse2");
}

TEST(ProcessorTest, CapsTheSetAndRefusesOneTheMachineLacks) {
  {
    const ScopedEnvironment unset("SEARCHBENCH_ISA", std::nullopt);
    EXPECT_EQ(platform::VectorIsaSettingError(), "");
    EXPECT_EQ(platform::VectorIsaInUse(), platform::WidestUsableIsa());
  }
  for (const VectorIsa isa : platform::kVectorIsas) {
    const ScopedEnvironment cap("SEARCHBENCH_ISA", platform::IsaName(isa));
    ASSERT_EQ(platform::IsaNamed(platform::IsaName(isa)), isa);
    if (platform::IsaUsable(isa)) {
      EXPECT_EQ(platform::VectorIsaSettingError(), "") << platform::IsaName(isa);
      EXPECT_EQ(platform::VectorIsaInUse(), isa);
    } else {
      EXPECT_NE(platform::VectorIsaSettingError().find("does not offer it"), std::string::npos);
      EXPECT_LT(platform::VectorIsaInUse(), isa);
    }
  }
  EXPECT_TRUE(platform::IsaUsable(VectorIsa::kSse2));
}

// A value it does not know is shown in one line of a few words, whatever it holds.
TEST(ProcessorTest, ShowsAnUnknownSettingQuotedCutAndEscaped) {
  struct Row {
    std::string value;
    std::string shown;
  };
  const std::string euro = "\xe2\x82\xac";
  const Row rows[] = {
      {"avx1024", "'avx1024'"},
      {"avx2\nsse2", "'avx2\\x0asse2'"},
      {"\x1b[2J", "'\\x1b[2J'"},
      {std::string(5000, 'a'), "'" + std::string(64, 'a') + "...' (5000 bytes)"},
      // Cut before a character that would straddle the 64th byte, never inside it.
      {std::string(63, 'a') + euro + "b", "'" + std::string(63, 'a') + "...' (67 bytes)"},
      {std::string(61, 'a') + euro + "b", "'" + std::string(61, 'a') + euro + "...' (65 bytes)"},
  };
  for (const Row& row : rows) {
    const ScopedEnvironment unknown("SEARCHBENCH_ISA", row.value);
    EXPECT_EQ(platform::VectorIsaSettingError(),
              "SEARCHBENCH_ISA must be sse2, avx2 or avx512, not " + row.shown);
  }
}

}  // namespace

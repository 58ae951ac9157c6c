// The portable tables of the ANSI code pages against the system's own answers.
#include <windows.h>

#include <gtest/gtest.h>

#include "env/host_env.h"
#include "env/mbcs.h"

TEST(MbcsWin32, AnsiCodePageLeadsAreTheSystemsLeadBytes) {
  for (int cp : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 65001}) {
    SCOPED_TRACE(cp);
    Mbcs::LeadTable table{};
    ASSERT_TRUE(Mbcs::AnsiCodePageLeads(cp, &table));
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(table[b], IsDBCSLeadByteEx(static_cast<UINT>(cp), static_cast<BYTE>(b)) != FALSE) << "byte " << b;
    }
  }
}

TEST(MbcsWin32, TheHostsCodePageIsOneOfTheTables) {
  Mbcs::LeadTable table{};
  ASSERT_TRUE(Mbcs::AnsiCodePageLeads(Host::AnsiCodePage(), &table)) << Host::AnsiCodePage();
  EXPECT_EQ(table, Mbcs::Active());
}

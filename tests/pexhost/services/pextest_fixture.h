// pextest_fixture.h - a fixture system with PEXTEST.PEX installed, and a short way to run it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"

class PexTestRun : public ::testing::Test {
protected:
    explicit PexTestRun(const std::string &system_ini = harness::DefaultSystemIni())
        : fixture_(system_ini) {
        fixture_.InstallPlugin("PEXTEST.PEX");
    }

    // Runs `pextest ARGS...` with a key script and more host options.
    harness::RunResult Run(const std::vector<std::string> &arguments, const std::string &keys = "",
                           const std::vector<std::string> &host_options = {}) {
        harness::RunOptions options;
        options.command = {"pextest"};
        options.command.insert(options.command.end(), arguments.begin(), arguments.end());
        options.keys = keys;
        options.host_options = host_options;
        return fixture_.Run(options);
    }

    harness::Fixture fixture_;
};

#!/usr/bin/env bash
# Runs a test program against a private Xvfb: with_server.sh <program> [arguments...]
source "$(dirname "$0")/../../e2e/lib.sh"
start_x
export E2E_XVFB_PID  # for tests that stop the server
"$@"

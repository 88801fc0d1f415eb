#!/usr/bin/env bash
# cmake --install of a build into a scratch prefix, then every installed
# program run from there and every installed manual page rendered.
#   tests/scripts/install_test.sh BUILD-DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

check "cmake --install into a scratch prefix" cmake --install "$1" --prefix "$prefix"
check_installed_tree "$prefix"
finish_checks "install"

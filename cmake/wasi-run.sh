#!/bin/sh
# Runs a WebAssembly (WASI) program under node through wasi-run.mjs (beside this file), with the
# user's locale handed to the program and none to node:
#
#   wasi-run.sh [--node=NODE] [--dir=FOLDER]... PROGRAM.wasm [ARGUMENT...]
#
# node takes its own locale from LC_ALL, LC_MESSAGES and LANG before any script runs, and a value
# it cannot take (a language of twelve letters or more: LANG=xxxxxxxxxxxxxxxxxxxx) makes it crash
# there, where the program would have used its own texts. So node is started with no locale
# variable at all (the C locale), and each one the user has set, empty or not, reaches the
# program unchanged as an --env argument of the runner. Everything else is passed on as it is.
set -eu
node=node
case ${1-} in
  --node=*) node=${1#--node=}; shift ;;
esac
runner=$(dirname "$0")/wasi-run.mjs
for name in LANG LANGUAGE LC_ALL LC_ADDRESS LC_COLLATE LC_CTYPE LC_IDENTIFICATION \
  LC_MEASUREMENT LC_MESSAGES LC_MONETARY LC_NAME LC_NUMERIC LC_PAPER LC_TELEPHONE LC_TIME; do
  if eval "[ -n \"\${$name+set}\" ]"; then
    eval "value=\$$name"
    set -- "--env=$name=$value" "$@"
    unset "$name"
  fi
done
exec "$node" "$runner" "$@"

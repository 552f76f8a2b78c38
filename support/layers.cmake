# The layers of the support library, lowest first: one folder each. A file includes only files of
# its own layer and of the layers below (tests/layers/check_layers.cmake checks it); what must go
# upward goes through a hook slot that start-up fills. The programs sit on top of them all.
set(TENREALS_LAYERS
    base       # place macros, the digit writers
    platform   # the operating system: POSIX with Linux, Win32 or WASI
    x87        # Extended, the float unit and its trap sink, the checked operations
    text       # power-of-ten table, ParseReal/FormatReal, the message formatter: pure
    runtime    # console streams, ReadReal/PutReal, raise, CheckIo, the trap, the plain report
    messages   # message texts by number, the satellite message source
    failures   # failure classes and arena, making and reporting failures, the utilities module
    startup    # module table, core module, start-up and shut-down
    dialogue)  # what both dialogues share

set(TENREALS_LAYERS base x87 text)

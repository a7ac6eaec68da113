# Checks that every text number the code uses stands in the text table in all three languages.
# (Filled in with the text table.)

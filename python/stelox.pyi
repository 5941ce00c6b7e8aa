"""Type stubs of the stelox module."""

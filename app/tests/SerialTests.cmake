# Program runs whose emulated interface or partner follows the host's clock
# while they acquire: beside other tests their results drift with the
# machine's load, so CTest runs them alone.
set_tests_properties(
  RemoteClient.AProtocolReadsTheNumberAndTheTextTheClientSent
  PROPERTIES RUN_SERIAL TRUE)

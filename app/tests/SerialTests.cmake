# Program runs whose emulated interface or partner follows the host's clock
# while they acquire: beside other tests their results drift with the
# machine's load (a Kelo40 leak template played late leaves more than its
# tenth of the leak), so CTest runs them alone.
set_tests_properties(
  KeloRun.HardwareLeakCompensationCancelsTheModelCellsLeakCurrent
  RemoteClient.AProtocolReadsTheNumberAndTheTextTheClientSent
  PROPERTIES RUN_SERIAL TRUE)

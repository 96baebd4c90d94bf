' Binary files with Get, Put, Seek, LOF and Loc; Random files of fixed-length records
' with Len =; Close without numbers closes every file.
Type Sample
    Code As String * 6
    Mass As Double
    Charge As Integer
End Type

Sub Main()
    Dim n As Integer, l As Long, d As Double, t As String, b As Byte, v
    Open "data.bin" For Binary As #1
    n = -2: l = 100000: d = 1.25: t = "peak"
    Put #1, , n
    Put #1, , l
    Put #1, , d
    Put #1, , t
    v = 3.5
    Put #1, , v
    Debug.Print "LOF"; LOF(1); "Loc"; Loc(1); "Seek"; Seek(1)
    Seek #1, 1
    n = 0: l = 0: d = 0: t = String(4, " "): v = Empty
    Get #1, , n
    Get #1, , l
    Get #1, , d
    Get #1, , t
    Get #1, , v
    Debug.Print n; l; d; t; v; TypeName(v)
    Get #1, 3, b
    Debug.Print "byte at 3:"; b; EOF(1)
    Close #1

    Dim r As Sample, q As Sample, i As Integer
    Open "records.dat" For Random As #2 Len = 16
    For i = 1 To 3
        r.Code = "S" & i
        r.Mass = 100 * i + 0.5
        r.Charge = i
        Put #2, i, r
    Next
    Debug.Print "records"; LOF(2) / Len(r.Code); LOF(2)
    Get #2, 2, q
    Debug.Print "[" & q.Code & "]"; q.Mass; q.Charge; Loc(2)
    Get #2, , q
    Debug.Print "[" & q.Code & "]"; q.Mass; q.Charge; Seek(2)
    Open "other.txt" For Output As #3
    Print #3, "x"
    Close
    Open "records.dat" For Binary As #4
    Debug.Print "reopened"; LOF(4)
    On Error Resume Next
    Open "RECORDS.DAT" For Output As #5
    Debug.Print "open twice"; Err.Number; Err.Description
    On Error GoTo 0
    Close
    On Error Resume Next
    Debug.Print LOF(2)
    Debug.Print "closed:"; Err.Number; Err.Description
End Sub
